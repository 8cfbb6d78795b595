#pragma once
// The mouse cursor the host draws over the picture while the mouse driver shows it: the project's
// own arrow, in mode pixels, its tip on the driver's position. It is never drawn into display
// memory, so the program's pictures and screenshots stay free of it.

#include "platform/hardware/rgb_frame.h"
#include "platform/host/window/window_layout.h"

namespace platform::host {

// The rectangle the arrow covers with its tip at `tip` (before clipping to the picture).
Rect mouseArrowArea(Point tip);

// Draws the arrow into `picture` with its tip at `tip`, clipped to the picture.
void drawMouseArrow(RgbFrame& picture, Point tip);

}  // namespace platform::host
