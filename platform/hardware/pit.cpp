/*
 * Turns port writes into channel 0's count: a control word makes the next byte a low one, and the
 * high byte after it sets the next expiry.
 */
#include "platform/hardware/pit.h"

namespace platform {

Pit::Pit(IoBus& bus, const MachineClock& clock)
    : clock_(clock), ports_(bus, pit_port::Channel0, 4, *this) {}

void Pit::writePort(uint16_t port, uint8_t value) {
  if (port == pit_port::Channel0) writeCount(value);
  if (port == pit_port::Control) writeControl(value);
}

void Pit::writeControl(uint8_t value) {
  const uint8_t channel = value >> 6;
  const uint8_t access = (value >> 4) & 3;
  if (channel != 0 || access == 0) return;  // other channels, and latch commands, are not modelled
  mode_ = (value >> 1) & 7;
  expectHighByte_ = false;
}

void Pit::writeCount(uint8_t value) {
  if (!expectHighByte_) {
    pendingLow_ = value;
    expectHighByte_ = true;
    return;
  }
  expectHighByte_ = false;
  reload_ = static_cast<uint16_t>(pendingLow_ | (value << 8));
  // The new period runs from this write. Bytes 00h, 00h give 65,536 clocks.
  nextExpiry_ = clock_.now() + period();
}

}  // namespace platform
