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

// The scale of a window and the size it opens at. The scale asked for stands while the window fits
// in `usableDisplay`, the part of the screen that windows may use; otherwise it is the largest
// whole scale that fits, and below 1 (a screen smaller than the shown picture) the fraction that
// makes the picture as large as the screen allows, so that the whole picture shows.
struct WindowScale {
  double scale = 1;
  Size window;
  bool shrunk = false;  // smaller than the scale asked for
};
WindowScale windowScale(int requested, Size picture, Size usableDisplay);

// The picture's place in an output area (the window, or the whole screen), centred: the largest
// whole scale of the shown size that fits, or where even scale 1 does not, the shown size made
// smaller to fit, still 4:3.
Rect pictureRect(Size picture, Size output);

// The mode pixel under a point of the output area, clamped to the picture.
Point modePixelAt(const Rect& placed, Size picture, Point outputPoint);

// The output point at the centre of a mode pixel, so that modePixelAt gives that pixel back.
Point outputPointOf(const Rect& placed, Size picture, Point modePixel);

}  // namespace platform::host
