#pragma once
// The pixels of a line in the order they are drawn: a vertical line from its upper end, any other
// from its left end (the ends exchanged when x2 < x1), by the Bresenham error rule with a 45-degree
// line x-major. Each pixel is visited with its display address and one-bit mask, and told whether
// the next pixel falls into another display byte (or onto another row), or is the last.

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "graphics/graphics_types.h"

namespace graphics {

template <typename Visit>
void walkLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t pitch, Visit visit) {
  int dx = x2 - x1;
  if (dx == 0) {
    const int16_t top = std::min(y1, y2);
    const int16_t bottom = std::max(y1, y2);
    const PixelAddress at = pixelAddress(x1, top, pitch);
    uint16_t offset = at.offset;
    for (int y = top; y <= bottom; ++y) {
      visit(offset, at.mask, true);
      offset = static_cast<uint16_t>(offset + pitch);
    }
    return;
  }
  if (dx < 0) {
    std::swap(x1, x2);
    std::swap(y1, y2);
    dx = -dx;
  }
  int dy = y2 - y1;
  const int rowStep = dy < 0 ? -pitch : pitch;
  dy = std::abs(dy);
  const bool xMajor = dy <= dx;
  const int major = xMajor ? dx : dy;
  const int minor = xMajor ? dy : dx;

  const PixelAddress at = pixelAddress(x1, y1, pitch);
  uint16_t offset = at.offset;
  uint8_t mask = at.mask;
  int error = 2 * minor - major;
  // The two kinds of line walked apart, so that no pixel asks which kind it is on: an x-major
  // line steps right at every pixel and a row now and then, a y-major line the other way round.
  const auto stepRight = [&] {
    mask = static_cast<uint8_t>(mask >> 1);
    if (mask == 0) {
      mask = 0x80;
      offset = static_cast<uint16_t>(offset + 1);
    }
  };
  const int minorStepChange = 2 * minor - 2 * major;
  const int otherChange = 2 * minor;
  if (xMajor) {
    for (int i = 0; i <= major; ++i) {
      const bool minorStep = error >= 0;
      error += minorStep ? minorStepChange : otherChange;
      visit(offset, mask, i == major || minorStep || mask == 0x01);
      stepRight();
      if (minorStep) offset = static_cast<uint16_t>(offset + rowStep);
    }
  } else {
    for (int i = 0; i <= major; ++i) {
      const bool minorStep = error >= 0;
      error += minorStep ? minorStepChange : otherChange;
      visit(offset, mask, true);
      if (minorStep) stepRight();
      offset = static_cast<uint16_t>(offset + rowStep);
    }
  }
}

// The masks of a horizontal span from x1 to x2 (x1 <= x2): the first byte's, the last byte's and
// the number of bytes after the first.
struct Span {
  uint16_t offset;
  uint8_t leftMask;
  uint8_t rightMask;
  uint16_t bytesAfterFirst;
};

inline Span spanOf(int16_t x1, int16_t x2, int16_t y, int16_t pitch) {
  const auto left = static_cast<uint16_t>(x1);
  const auto right = static_cast<uint16_t>(x2);
  return {pixelAddress(x1, y, pitch).offset, static_cast<uint8_t>(0xFF >> (left & 7)),
          static_cast<uint8_t>(0xFF << (7 - (right & 7))),
          static_cast<uint16_t>((right >> 3) - (left >> 3))};
}

}  // namespace graphics
