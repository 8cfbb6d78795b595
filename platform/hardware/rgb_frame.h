#pragma once
// A picture as the display shows it: rows top to bottom, three bytes (red, green, blue) a pixel.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// A rectangle of pixels: x and y of its top left corner, its width and height.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(PixelRect, PixelRect) = default;
};

struct RgbFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3 bytes

  uint32_t pixel(int x, int y) const {
    const size_t at =
        (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return (uint32_t{rgb[at]} << 16) | (uint32_t{rgb[at + 1]} << 8) | rgb[at + 2];
  }
};

}  // namespace platform
