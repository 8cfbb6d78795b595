#pragma once
// The adapter's display memory: four 64 KB bit planes side by side at every address, and the four
// latches that a CPU read fills from them. Each address keeps its four plane bytes in one word
// (plane p in bits 8p..8p+7), so a CPU access reads or writes all four planes at once.

#include <array>
#include <cstdint>

namespace platform {

struct VgaPlanes {
  static constexpr int PlaneCount = 4;
  static constexpr uint32_t PlaneSize = 0x10000;

  std::array<uint32_t, PlaneSize> words{};
  uint32_t latches = 0;  // plane p in bits 8p..8p+7

  static constexpr int shiftOf(int plane) { return 8 * plane; }

  uint8_t byte(int plane, uint16_t offset) const {
    return static_cast<uint8_t>(words[offset] >> shiftOf(plane));
  }
  void setByte(int plane, uint16_t offset, uint8_t value) {
    const uint32_t mask = 0xFFu << shiftOf(plane);
    words[offset] = (words[offset] & ~mask) | (uint32_t{value} << shiftOf(plane));
  }
  uint8_t latch(int plane) const { return static_cast<uint8_t>(latches >> shiftOf(plane)); }

  void loadLatches(uint16_t offset) { latches = words[offset]; }
  void clear() { words.fill(0); }
  // The 4-bit colour of pixel `bit` (7 = leftmost) of byte `offset`.
  uint8_t pixel(uint16_t offset, int bit) const {
    uint8_t colour = 0;
    for (int p = 0; p < PlaneCount; ++p) colour |= ((byte(p, offset) >> bit) & 1) << p;
    return colour;
  }
};

}  // namespace platform
