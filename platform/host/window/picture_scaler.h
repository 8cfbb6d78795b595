#pragma once
// Pictures in host colours and their scaling into the window. Only what changed since the last
// picture is scaled and sent to the screen, so a moving meter costs a few rows, not a frame.
// Columns are repeated an integer number of times; rows are stretched to the shown height with
// each output row taking the source rows it covers, weighted by how much of it they cover.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/host/window/window_layout.h"

namespace platform::host {

// Red, green and blue bytes per pixel, row after row, as the adapter renders its picture.
struct RgbPicture {
  Size size;
  std::vector<uint8_t> rgb;

  uint32_t pixel(int x, int y) const {
    const uint8_t* at =
        &rgb[(static_cast<size_t>(y) * static_cast<size_t>(size.width) + static_cast<size_t>(x)) *
             3];
    return (uint32_t{at[0]} << 16) | (uint32_t{at[1]} << 8) | at[2];
  }
  void setPixel(int x, int y, uint32_t colour) {
    uint8_t* at =
        &rgb[(static_cast<size_t>(y) * static_cast<size_t>(size.width) + static_cast<size_t>(x)) *
             3];
    at[0] = static_cast<uint8_t>(colour >> 16);
    at[1] = static_cast<uint8_t>(colour >> 8);
    at[2] = static_cast<uint8_t>(colour);
  }
  friend bool operator==(const RgbPicture&, const RgbPicture&) = default;
};

// The parts of `after` that differ from `before` (pictures of the same size): runs of changed
// rows, each with the columns changed in any of its rows. Runs a few rows apart are joined.
std::vector<Rect> changedBands(const RgbPicture& before, const RgbPicture& after);

// Scales the part `band` (in mode pixels) of `picture`, placed at `placed` in an output of
// 0x00RRGGBB words `pitch` words apart, and returns the output rectangle written.
Rect scaleBand(const RgbPicture& picture, const Rect& band, const Rect& placed,
               std::span<uint32_t> output, int pitch);

}  // namespace platform::host
