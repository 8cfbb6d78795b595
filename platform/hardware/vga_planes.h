#pragma once
// The adapter's display memory: four 64 KB bit planes side by side at every address, and the four
// latches that a CPU read fills from them.

#include <array>
#include <cstdint>

namespace platform {

struct VgaPlanes {
  static constexpr int PlaneCount = 4;
  static constexpr uint32_t PlaneSize = 0x10000;

  std::array<std::array<uint8_t, PlaneSize>, PlaneCount> plane{};
  std::array<uint8_t, PlaneCount> latch{};

  void loadLatches(uint16_t offset) {
    for (int p = 0; p < PlaneCount; ++p) latch[p] = plane[p][offset];
  }
  void clear() {
    for (auto& bytes : plane) bytes.fill(0);
  }
  // The 4-bit colour of pixel `bit` (7 = leftmost) of byte `offset`.
  uint8_t pixel(uint16_t offset, int bit) const {
    uint8_t colour = 0;
    for (int p = 0; p < PlaneCount; ++p) colour |= ((plane[p][offset] >> bit) & 1) << p;
    return colour;
  }
};

}  // namespace platform
