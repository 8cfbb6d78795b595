/*
 * Keeps the registers as 16-bit words and works out the byte halves from them on demand, so a half
 * and its word cannot disagree. A caller fills the record, passes it to an interrupt and reads the
 * answer from the same fields.
 */
#pragma once
// The register record of a software interrupt: what the caller loads and what the service returns.

#include <cstdint>

namespace platform {

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t si = 0, di = 0, bp = 0;
  uint16_t ds = 0, es = 0;
  bool carry = false;
  bool zero = false;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  // Replaces the high byte and keeps the low one: with ax at 0x1234, setAh(0x56) leaves 0x5634.
  void setAh(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void setAl(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void setBh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void setBl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void setCh(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
  void setCl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
  void setDl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
};

}  // namespace platform
