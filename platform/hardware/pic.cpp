#include "platform/hardware/pic.h"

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
  const uint8_t ready = requested_ & static_cast<uint8_t>(~mask_);
  for (int irq = 0; irq < 8; ++irq) {
    const uint8_t bit = static_cast<uint8_t>(1u << irq);
    if ((inService_ & bit) != 0) return -1;  // a higher-priority IRQ is still in service
    if ((ready & bit) != 0) return irq;
  }
  return -1;
}

void Pic::acknowledge(uint8_t irq) {
  const uint8_t bit = static_cast<uint8_t>(1u << irq);
  requested_ &= static_cast<uint8_t>(~bit);
  inService_ |= bit;
}

}  // namespace platform
