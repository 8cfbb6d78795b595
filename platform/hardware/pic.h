#pragma once
// The first 8259 interrupt controller, as far as IRQ 0 needs it: a request is remembered until the
// CPU takes it, and a new one is not taken while the last is in service, until the end-of-interrupt
// command (20h written to port 20h).

#include <cstdint>

#include "platform/hardware/io_bus.h"

namespace platform {

namespace pic_port {
inline constexpr uint16_t Command = 0x20;
inline constexpr uint16_t Mask = 0x21;
inline constexpr uint8_t EndOfInterrupt = 0x20;
}  // namespace pic_port

class Pic final : public PortDevice {
 public:
  static constexpr uint8_t VectorBase = 0x08;

  explicit Pic(IoBus& bus);

  void request(uint8_t irq) { requested_ |= static_cast<uint8_t>(1u << irq); }
  // A request waits to be taken (it may be masked or held back by one in service).
  bool requestWaiting() const { return requested_ != 0; }
  // A request of `irq` raised now would be the CPU's to take at once: nothing else is requested or
  // in service, and `irq` is unmasked.
  bool wouldTakeAtOnce(uint8_t irq) const {
    return requested_ == 0 && inService_ == 0 && (mask_ & (1u << irq)) == 0;
  }
  // The IRQ the CPU may take now, or -1.
  int deliverable() const;
  // The CPU takes the IRQ: its request becomes in service.
  void acknowledge(uint8_t irq);

 private:
  // PortDevice: the command port (requests read, end of interrupt written) and the mask.
  uint8_t readPort(uint16_t port) override;
  void writePort(uint16_t port, uint8_t value) override;

  uint8_t requested_ = 0;
  uint8_t inService_ = 0;
  uint8_t mask_ = 0;
  IoPort ports_;
};

}  // namespace platform
