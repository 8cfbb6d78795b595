#pragma once
// A real-mode address: segment and offset, as stored in interrupt vectors and returned by services.

#include <compare>
#include <cstdint>

namespace platform {

struct FarPtr {
  uint16_t offset = 0;
  uint16_t segment = 0;

  constexpr uint32_t linear() const { return (uint32_t{segment} << 4) + offset; }
  // The 32-bit form of a vector or a far pointer returned in DX:AX: segment high, offset low.
  constexpr uint32_t packed() const { return (uint32_t{segment} << 16) | offset; }
  static constexpr FarPtr fromPacked(uint32_t value) {
    return {static_cast<uint16_t>(value), static_cast<uint16_t>(value >> 16)};
  }
  constexpr bool isNull() const { return offset == 0 && segment == 0; }
  constexpr FarPtr operator+(uint16_t bytes) const {
    return {static_cast<uint16_t>(offset + bytes), segment};
  }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

}  // namespace platform
