#pragma once
// A machine with an adapter, the graphics library on it, and ways to look at the planes.

#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "graphics/graphics.h"
#include "platform/hardware/vga_adapter.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "tests/support/virtual_time.h"

namespace graphics::testing {

inline platform::MachineConfig configFor(platform::AdapterKind kind) {
  platform::MachineConfig config;
  config.adapter = kind;
  return config;
}

struct Screen {
  test_support::VirtualTime time;  // first, so that it outlives the machine that points at it

  explicit Screen(platform::AdapterKind kind = platform::AdapterKind::Vga, int16_t mode = 0x12)
      : owned(std::make_unique<platform::Machine>(configFor(kind))), machine(*owned), g(machine) {
    machine.setMainProgramTime(&time);
    if (kind != platform::AdapterKind::None) {
      g.SetVideoMode(mode);
      g.SetLogicalScreen(640, 480);
    }
  }

  platform::VgaAdapter& adapter() { return *machine.adapter(); }
  platform::VgaPlanes& planes() { return adapter().planes(); }
  uint8_t gc(uint8_t index) { return adapter().graphicsController().reg(index); }

  uint8_t pixel(int x, int y) {
    const auto offset = static_cast<uint16_t>(y * 80 + x / 8);
    return planes().pixel(offset, 7 - (x & 7));
  }
  void setPixel(int x, int y, uint8_t colour) {
    const auto offset = static_cast<uint16_t>(y * 80 + x / 8);
    const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
    for (int p = 0; p < 4; ++p) {
      const uint8_t byte = planes().byte(p, offset);
      planes().setByte(p, offset,
                       static_cast<uint8_t>(((colour >> p) & 1) ? byte | bit : byte & ~bit));
    }
  }
  // Every pixel of rows 0..rows-1 that is not 0, as (x, y).
  std::set<std::pair<int, int>> litPixels(int rows = 480) {
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (pixel(x, y) != 0) lit.emplace(x, y);
      }
    }
    return lit;
  }
  // A reproducible picture in all four planes.
  void scribble() {
    uint32_t seed = 12345;
    for (int p = 0; p < platform::VgaPlanes::PlaneCount; ++p) {
      for (uint32_t offset = 0; offset < platform::VgaPlanes::PlaneSize; ++offset) {
        seed = seed * 1103515245 + 12345;
        planes().setByte(p, static_cast<uint16_t>(offset), static_cast<uint8_t>(seed >> 16));
      }
    }
  }

  std::unique_ptr<platform::Machine> owned;  // the I/O bus alone is megabytes: not on the stack
  platform::Machine& machine;
  Graphics g;
};

}  // namespace graphics::testing
