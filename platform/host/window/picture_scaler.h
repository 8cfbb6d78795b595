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

// One 0x00RRGGBB word per pixel, row after row.
struct RgbPicture {
  Size size;
  std::vector<uint32_t> pixels;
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
