#pragma once
// Runs of byte writes that a drawing hands over in one call: scattered bytes, each with its offset
// from the run's base and its value, and bytes written under a Bit Mask of their own.

#include <cstdint>

namespace platform {

struct ByteWrite {
  uint16_t offset;
  uint8_t value;
};

struct MaskedWrite {
  uint16_t offset;  // in the display window
  uint8_t bitMask;
  uint8_t value;
};

}  // namespace platform
