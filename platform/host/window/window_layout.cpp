#include "platform/host/window/window_layout.h"

#include <algorithm>

namespace platform::host {

Size shownSize(Size picture) {
  return {picture.width, picture.width * 3 / 4};
}

int windowScale(int requested, Size picture, Size usableDisplay) {
  const Size shown = shownSize(picture);
  int scale = std::max(requested, 1);
  while (scale > 1 && (shown.width * scale > usableDisplay.width ||
                       shown.height * scale > usableDisplay.height)) {
    --scale;
  }
  return scale;
}

Rect pictureRect(Size picture, Size output) {
  const Size shown = shownSize(picture);
  int scale = 1;
  if (shown.width > 0 && shown.height > 0) {
    scale = std::max(1, std::min(output.width / shown.width, output.height / shown.height));
  }
  const int width = shown.width * scale;
  const int height = shown.height * scale;
  return {(output.width - width) / 2, (output.height - height) / 2, width, height};
}

Point modePixelAt(const Rect& placed, Size picture, Point outputPoint) {
  if (placed.width <= 0 || placed.height <= 0) return {};
  // The centre of the output pixel decides, so that stretched rows split evenly.
  const long long x = (2LL * (outputPoint.x - placed.x) + 1) * picture.width / (2LL * placed.width);
  const long long y =
      (2LL * (outputPoint.y - placed.y) + 1) * picture.height / (2LL * placed.height);
  return {static_cast<int>(std::clamp<long long>(x, 0, picture.width - 1)),
          static_cast<int>(std::clamp<long long>(y, 0, picture.height - 1))};
}

Point outputPointOf(const Rect& placed, Size picture, Point modePixel) {
  if (picture.width <= 0 || picture.height <= 0) return {placed.x, placed.y};
  const long long x = (2LL * modePixel.x + 1) * placed.width / (2LL * picture.width);
  const long long y = (2LL * modePixel.y + 1) * placed.height / (2LL * picture.height);
  return {placed.x + static_cast<int>(x), placed.y + static_cast<int>(y)};
}

}  // namespace platform::host
