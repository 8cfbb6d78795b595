#include "platform/hardware/io_bus.h"

#include <utility>

namespace platform {

uint8_t IoBus::read(uint16_t port) const {
  const auto& reader = handlers_[port].reader;
  return reader ? reader(port) : FloatingBus;
}

void IoBus::write(uint16_t port, uint8_t value) const {
  const auto& writer = handlers_[port].writer;
  if (writer) writer(port, value);
}

IoPort::IoPort(IoBus& bus, uint16_t first, uint16_t count, PortReader reader, PortWriter writer)
    : bus_(&bus), first_(first), count_(count) {
  for (uint32_t port = first; port < uint32_t{first} + count; ++port) {
    bus.handlers_[port] = {reader, writer};
  }
}

IoPort::IoPort(IoPort&& other) noexcept
    : bus_(std::exchange(other.bus_, nullptr)), first_(other.first_), count_(other.count_) {}

IoPort& IoPort::operator=(IoPort&& other) noexcept {
  if (this != &other) {
    release();
    bus_ = std::exchange(other.bus_, nullptr);
    first_ = other.first_;
    count_ = other.count_;
  }
  return *this;
}

IoPort::~IoPort() {
  release();
}

void IoPort::release() {
  if (bus_ == nullptr) return;
  for (uint32_t port = first_; port < uint32_t{first_} + count_; ++port) {
    bus_->handlers_[port] = {};
  }
  bus_ = nullptr;
}

}  // namespace platform
