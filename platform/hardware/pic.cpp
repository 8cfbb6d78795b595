#include "platform/hardware/pic.h"

#include <bit>

namespace platform {

Pic::Pic(IoBus& bus) : ports_(bus, pic_port::Command, 2, *this) {}

uint8_t Pic::readPort(uint16_t port) {
  return port == pic_port::Mask ? mask_ : requested_;
}

void Pic::writePort(uint16_t port, uint8_t value) {
  if (port == pic_port::Mask) {
    mask_ = value;
  } else if (value == pic_port::EndOfInterrupt) {
    // Non-specific end of interrupt: the highest-priority IRQ in service is done.
    inService_ &= static_cast<uint8_t>(inService_ - 1);
  }
}

int Pic::deliverable() const {
  const auto ready = static_cast<uint8_t>(requested_ & ~mask_);
  if (ready == 0) return -1;
  const int irq = std::countr_zero(ready);
  // An IRQ of the same or a higher priority still in service holds it back.
  const auto sameOrHigher = static_cast<uint8_t>((2u << irq) - 1);
  return (inService_ & sameOrHigher) != 0 ? -1 : irq;
}

void Pic::acknowledge(uint8_t irq) {
  const uint8_t bit = static_cast<uint8_t>(1u << irq);
  requested_ &= static_cast<uint8_t>(~bit);
  inService_ |= bit;
}

}  // namespace platform
