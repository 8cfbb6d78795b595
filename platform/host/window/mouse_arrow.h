#pragma once
// The mouse cursor the host draws over the picture while the mouse driver shows it: the project's
// own arrow, in mode pixels, its tip on the driver's position. It is never drawn into display
// memory, so the program's pictures and screenshots stay free of it.

#include "platform/host/window/picture_scaler.h"

namespace platform::host {

// Draws the arrow into `picture` with its tip at `tip`, clipped to the picture.
void drawMouseArrow(RgbPicture& picture, Point tip);

}  // namespace platform::host
