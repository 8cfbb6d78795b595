#pragma once
// The header of a saved screen image; the stored planes follow it (3 down to 0, those in the plane
// set), each rows x bytesPerRow bytes, rows top to bottom, bit 7 of a row's first byte at x1.

#include <cstddef>
#include <cstdint>

namespace graphics {

struct ImageHeader {
  uint16_t rows;
  uint16_t bytesPerRow;
  uint8_t lastByteMask;  // the valid pixels of each row's last byte, from bit 7
  uint8_t planeSet;      // bit k: plane k is stored
};
static_assert(offsetof(ImageHeader, rows) == 0);
static_assert(offsetof(ImageHeader, bytesPerRow) == 2);
static_assert(offsetof(ImageHeader, lastByteMask) == 4);
static_assert(offsetof(ImageHeader, planeSet) == 5);
static_assert(sizeof(ImageHeader) == 6);

}  // namespace graphics
