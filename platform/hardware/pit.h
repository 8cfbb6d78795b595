#pragma once
// Channel 0 of the 8253 programmable interval timer (ports 40h and 43h). It counts input clocks and
// raises IRQ 0 each time its count runs out; a control word followed by a new count restarts it.
// Only what the system uses is modelled: mode 3 (or 2), binary, low byte then high byte.

#include <cstdint>

#include "platform/hardware/io_bus.h"
#include "platform/machine_clock.h"

namespace platform {

namespace pit_port {
inline constexpr uint16_t Channel0 = 0x40;
inline constexpr uint16_t Control = 0x43;
}  // namespace pit_port

class Pit final : public PortDevice {
 public:
  Pit(IoBus& bus, const MachineClock& clock);

  // The clock count at which channel 0 next runs out.
  uint64_t nextExpiry() const { return nextExpiry_; }
  // The machine has reached nextExpiry(): the count reloads; `times` such expiries at once.
  void expire(uint32_t times = 1) { nextExpiry_ += uint64_t{times} * period(); }
  // Input clocks per IRQ 0; a programmed count of 0 means 65,536.
  uint32_t period() const { return reload_ == 0 ? 0x10000 : reload_; }
  uint16_t reload() const { return reload_; }
  uint8_t mode() const { return mode_; }

 private:
  // PortDevice: channel 0's count and the control port; reads are not modelled.
  uint8_t readPort(uint16_t) override { return IoBus::FloatingBus; }
  void writePort(uint16_t port, uint8_t value) override;
  void writeControl(uint8_t value);
  void writeCount(uint8_t value);

  const MachineClock& clock_;
  uint16_t reload_ = 0;
  uint8_t mode_ = 3;
  uint8_t pendingLow_ = 0;
  bool expectHighByte_ = false;
  uint64_t nextExpiry_ = 0x10000;
  IoPort ports_;
};

}  // namespace platform
