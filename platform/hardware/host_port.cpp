#include "platform/hardware/host_port.h"

#include <algorithm>

namespace platform {

namespace {

inline constexpr size_t NumberBytes = 4;
// An entry's length and its name's length byte come before the name.
inline constexpr size_t EntryHeaderBytes = NumberBytes + 1;

void appendNumber(std::vector<uint8_t>& data, uint32_t value) {
  for (size_t byte = 0; byte < NumberBytes; ++byte) {
    data.push_back(static_cast<uint8_t>(value >> (8 * byte)));
  }
}

uint32_t numberAt(const std::vector<uint8_t>& data, size_t offset) {
  uint32_t value = 0;
  for (size_t byte = 0; byte < NumberBytes; ++byte) {
    value |= static_cast<uint32_t>(data[offset + byte]) << (8 * byte);
  }
  return value;
}

}  // namespace

HostMessage HostMessage::entryStarted(std::string_view name, uint32_t lengthTicks,
                                      EntryStart start) {
  const std::string_view kept = name.substr(0, std::min(name.size(), host_port::LongestName));
  HostMessage message{start == EntryStart::Loop ? host_port::Message::EntryLooped
                                                : host_port::Message::EntryStarted,
                      {}};
  appendNumber(message.data, lengthTicks);
  message.data.push_back(static_cast<uint8_t>(kept.size()));
  message.data.insert(message.data.end(), kept.begin(), kept.end());
  return message;
}

HostMessage HostMessage::position(uint32_t positionTicks) {
  HostMessage message{host_port::Message::Position, {}};
  appendNumber(message.data, positionTicks);
  return message;
}

HostMessage HostMessage::runEnded() {
  return {host_port::Message::RunEnded, {}};
}

HostPort::HostPort(IoBus& bus) : ports_(bus, host_port::Command, 2, *this) {}

void HostPort::writePort(uint16_t port, uint8_t value) {
  if (port == host_port::Command) {
    writeCommand(value);
  } else {
    writeData(value);
  }
}

void HostPort::writeCommand(uint8_t value) {
  command_ = static_cast<host_port::Message>(value);
  data_.clear();
  // An unknown command opens nothing: its data bytes are ignored up to the next command.
  open_ = command_ == host_port::Message::EntryStarted ||
          command_ == host_port::Message::EntryLooped || command_ == host_port::Message::Position ||
          command_ == host_port::Message::RunEnded;
  if (open_ && expectedDataBytes() == 0) deliver();
}

void HostPort::writeData(uint8_t value) {
  if (!open_) return;
  data_.push_back(value);
  if (expectedDataBytes() == 0) deliver();
}

size_t HostPort::expectedDataBytes() const {
  switch (command_) {
    case host_port::Message::EntryStarted:
    case host_port::Message::EntryLooped: {
      if (data_.size() < EntryHeaderBytes) return EntryHeaderBytes - data_.size();
      const size_t whole = EntryHeaderBytes + data_[NumberBytes];
      return whole - data_.size();
    }
    case host_port::Message::Position:
      return NumberBytes - data_.size();
    case host_port::Message::RunEnded:
      return 0;
  }
  return 0;
}

void HostPort::deliver() {
  open_ = false;
  switch (command_) {
    case host_port::Message::EntryStarted:
    case host_port::Message::EntryLooped: {
      const auto* name = reinterpret_cast<const char*>(data_.data() + EntryHeaderBytes);
      monitor_->entryStarted(
          std::string_view(name, data_.size() - EntryHeaderBytes), numberAt(data_, 0),
          command_ == host_port::Message::EntryLooped ? EntryStart::Loop : EntryStart::NewEntry);
      break;
    }
    case host_port::Message::Position:
      monitor_->entryPosition(numberAt(data_, 0));
      break;
    case host_port::Message::RunEnded:
      monitor_->runEnded();
      break;
  }
}

}  // namespace platform
