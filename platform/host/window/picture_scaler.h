#pragma once
// Scaling the adapter's picture into the window. Only the areas that changed are scaled and sent
// to the screen, so a moving meter costs its needle's tiles, not a frame. At a whole scale columns
// are repeated that many times; rows are stretched to the shown height, each output row taking the
// source rows it covers, weighted by how much of it they cover. Below scale 1 (a window smaller
// than the picture) columns are made smaller the same way as rows, each output pixel the blend of
// the source pixels it covers.

#include <cstdint>
#include <span>

#include "platform/hardware/rgb_frame.h"
#include "platform/host/window/window_layout.h"

namespace platform::host {

inline Size sizeOf(const RgbFrame& picture) {
  return {picture.width, picture.height};
}

// Scales the part `band` (in mode pixels) of `picture`, placed at `placed` in an output of
// 0x00RRGGBB words `pitch` words apart, and returns the output rectangle written.
Rect scaleBand(const RgbFrame& picture, const Rect& band, const Rect& placed,
               std::span<uint32_t> output, int pitch);

}  // namespace platform::host
