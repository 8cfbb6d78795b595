#pragma once
// The records and constants that the graphics library's callers and units share: the window record,
// the library's persistent state, raster ops, text modes and the address of a pixel.

#include <cstdint>

namespace graphics {

// A window as the caller gives or receives it: four 16-bit signed words in this order.
struct WindowRect {
  int16_t x = 0;  // left column
  int16_t y = 0;  // top row
  int16_t width = 0;
  int16_t height = 0;
};
static_assert(sizeof(WindowRect) == 8);

// How a drawn pixel combines with the one already there: the graphics controller's Data Rotate /
// Function Select value.
namespace raster_op {
inline constexpr int16_t Replace = 0;
inline constexpr int16_t And = 8;
inline constexpr int16_t Or = 16;
inline constexpr int16_t Xor = 24;
}  // namespace raster_op

// The mode argument of DrawText: a raster op, plus Transparent to draw the ink only.
namespace text_mode {
inline constexpr int16_t Opaque = 0;
inline constexpr int16_t Transparent = 0x80;
inline constexpr int16_t OpMask = 0x7F;
}  // namespace text_mode

inline constexpr int16_t True = -1;
inline constexpr int16_t False = 0;

// The library's persistent variables, with the values it starts with.
struct GraphicsState {
  int16_t pitch = 80;  // bytes per display row
  int16_t windowX1 = 0;
  int16_t windowY1 = 0;
  int16_t windowX2 = 639;
  int16_t windowY2 = 479;
  int16_t penX = 0;
  int16_t penY = 0;
};

inline constexpr uint16_t DisplaySegment = 0xA000;

// A line's two ends, as DrawLine takes them.
struct LineEnds {
  int16_t x1;
  int16_t y1;
  int16_t x2;
  int16_t y2;
};

// Where pixel (x, y) lies in display memory with `pitch` bytes per row.
struct PixelAddress {
  uint16_t segment;
  uint16_t offset;  // y * pitch + x / 8, in 16 bits with wrap-around
  uint8_t bit;      // 7 - x mod 8
  uint8_t mask;     // 80h >> (x mod 8)
};

constexpr PixelAddress pixelAddress(int16_t x, int16_t y, int16_t pitch) {
  const auto column = static_cast<uint16_t>(static_cast<uint16_t>(x) >> 3);
  const auto within = static_cast<uint8_t>(static_cast<uint16_t>(x) & 7);
  return {DisplaySegment, static_cast<uint16_t>(y * pitch + column),
          static_cast<uint8_t>(7 - within), static_cast<uint8_t>(0x80 >> within)};
}

}  // namespace graphics
