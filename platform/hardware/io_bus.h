#pragma once
// The I/O port space: each device claims its ports with an IoPort handle, which gives them back
// when it goes away. A port that nobody answers floats: reads give FFh, writes go nowhere.

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

using PortReader = std::function<uint8_t(uint16_t port)>;
using PortWriter = std::function<void(uint16_t port, uint8_t value)>;

class IoBus {
 public:
  static constexpr uint8_t FloatingBus = 0xFF;

  uint8_t read(uint16_t port) const;
  void write(uint16_t port, uint8_t value) const;

 private:
  friend class IoPort;
  struct Handlers {
    PortReader reader;
    PortWriter writer;
  };
  // One entry per port, on the heap: the table is too large for a machine on the stack.
  std::vector<Handlers> handlers_ = std::vector<Handlers>(0x10000);
};

// RAII claim of a range of ports on a bus.
class IoPort {
 public:
  IoPort() = default;
  IoPort(IoBus& bus, uint16_t first, uint16_t count, PortReader reader, PortWriter writer);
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
