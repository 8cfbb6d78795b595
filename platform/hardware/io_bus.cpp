/*
 * Enters a device in the bus's table for a range of ports and clears those entries when the claim
 * ends or is replaced.
 */
#include "platform/hardware/io_bus.h"

#include <utility>

namespace platform {

IoPort::IoPort(IoBus& bus, uint16_t first, uint16_t count, PortDevice& device)
    : bus_(&bus), first_(first), count_(count) {
  // Counted in 32 bits: a 16-bit counter would wrap on a range that ends at FFFFh.
  for (uint32_t port = first; port < uint32_t{first} + count; ++port) {
    bus.devices_[port] = &device;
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
    bus_->devices_[port] = nullptr;
  }
  bus_ = nullptr;
}

}  // namespace platform
