#pragma once
// Where the picture of a video mode goes in the window: every mode fills a 4:3 monitor, so a
// 640 x 350 EGA picture is shown as tall as a 640 x 480 one, at an integer horizontal scale.

#include "platform/hardware/rgb_frame.h"

namespace platform::host {

struct Size {
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(Size, Size) = default;
};

struct Point {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(Point, Point) = default;
};

using Rect = PixelRect;

// The picture as a monitor shows it, at scale 1: as wide as the mode, three quarters as tall.
Size shownSize(Size picture);

// The scale of a window: the one asked for, made smaller (down to 1) while the window would not
// fit in `usableDisplay`, the part of the screen that windows may use.
int windowScale(int requested, Size picture, Size usableDisplay);

// The picture's place in an output area (the window, or the whole screen): the largest integer
// scale of the shown size that fits, at least 1, centred.
Rect pictureRect(Size picture, Size output);

// The mode pixel under a point of the output area, clamped to the picture.
Point modePixelAt(const Rect& placed, Size picture, Point outputPoint);

// The output point at the centre of a mode pixel, so that modePixelAt gives that pixel back.
Point outputPointOf(const Rect& placed, Size picture, Point modePixel);

}  // namespace platform::host
