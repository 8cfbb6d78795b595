#pragma once
// The I/O port space: each device claims its ports with an IoPort handle, which gives them back
// when it goes away. A port that nobody answers floats: reads give FFh, writes go nowhere.

#include <cstdint>

#include "platform/hardware/zeroed_buffer.h"

namespace platform {

// A device on the bus: it answers every read and write of the ports it claims.
class PortDevice {
 public:
  virtual uint8_t readPort(uint16_t port) = 0;
  virtual void writePort(uint16_t port, uint8_t value) = 0;
  // A word-wide write of `port` and the next one, both its own: the low byte to `port`, then the
  // high byte to the next. A device with index and data pairs may take it in one call.
  virtual void writePortWord(uint16_t port, uint16_t value) {
    writePort(port, static_cast<uint8_t>(value));
    writePort(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
  }
  // `count` reads of `port` whose values nobody uses (a delay loop), `clocksApart` machine clocks
  // after one another, the last one now. A device whose reads only move its own time on may take
  // them at once.
  virtual void readPortRepeatedly(uint16_t port, int count, uint64_t /*clocksApart*/) {
    for (int read = 0; read < count; ++read) readPort(port);
  }

 protected:
  ~PortDevice() = default;
};

class IoBus {
 public:
  static constexpr uint8_t FloatingBus = 0xFF;

  // Every access of the running program comes here: one table look-up and one call.
  uint8_t read(uint16_t port) const {
    PortDevice* device = devices_[port];
    return device != nullptr ? device->readPort(port) : FloatingBus;
  }
  void readRepeatedly(uint16_t port, int count, uint64_t clocksApart) const {
    if (PortDevice* device = devices_[port]) device->readPortRepeatedly(port, count, clocksApart);
  }
  void write(uint16_t port, uint8_t value) const {
    if (PortDevice* device = devices_[port]) device->writePort(port, value);
  }
  // The low byte to `port`, then the high byte to the next: one call where one device has both.
  void write16(uint16_t port, uint16_t value) const {
    const auto next = static_cast<uint16_t>(port + 1);
    PortDevice* device = devices_[port];
    if (device != nullptr && device == devices_[next]) {
      device->writePortWord(port, value);
      return;
    }
    write(port, static_cast<uint8_t>(value));
    write(next, static_cast<uint8_t>(value >> 8));
  }

 private:
  friend class IoPort;
  // One entry per port, on the heap: the table is too large for a machine on the stack. All
  // zeros (no device) until a device claims its ports.
  ZeroedBuffer<PortDevice*> devices_{0x10000};
};

// RAII claim of a range of ports on a bus for one device.
class IoPort {
 public:
  IoPort() = default;
  IoPort(IoBus& bus, uint16_t first, uint16_t count, PortDevice& device);
  IoPort(IoPort&& other) noexcept;
  IoPort& operator=(IoPort&& other) noexcept;
  IoPort(const IoPort&) = delete;
  IoPort& operator=(const IoPort&) = delete;
  ~IoPort();

 private:
  void release();

  IoBus* bus_ = nullptr;
  uint16_t first_ = 0;
  uint16_t count_ = 0;
};

}  // namespace platform
