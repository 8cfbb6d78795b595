/*
 * Works out, in whole pixels, how large a window to open, where the picture sits in it and how
 * points pass between the two. Sizing starts from the 4:3 shown size, tries whole scales and falls
 * back to a fraction. The point functions take the rectangle the picture was placed in, so it must
 * match the output in use.
 */
#include "platform/host/window/window_layout.h"

#include <algorithm>
#include <cstdint>

namespace platform::host {

Size shownSize(Size picture) {
  return {picture.width, picture.width * 3 / 4};
}

namespace {

// `shown` made as large as fits in `area`, keeping its shape; rounded down, so that it fits.
Size fittedSize(Size shown, Size area) {
  if (shown.width <= 0 || shown.height <= 0) return shown;
  // Cross-multiplied in 64 bits to avoid overflow: is width the tighter limit? For 640 x 480 in
  // 600 x 400 it is not, giving 533 x 400.
  if (int64_t{area.width} * shown.height <= int64_t{area.height} * shown.width) {
    return {area.width, static_cast<int>(int64_t{area.width} * shown.height / shown.width)};
  }
  return {static_cast<int>(int64_t{area.height} * shown.width / shown.height), area.height};
}

bool fits(Size size, Size area) {
  return size.width <= area.width && size.height <= area.height;
}

}  // namespace

WindowScale windowScale(int requested, Size picture, Size usableDisplay) {
  const Size shown = shownSize(picture);
  const int asked = std::max(requested, 1);
  for (int scale = asked; scale >= 1; --scale) {
    const Size window{shown.width * scale, shown.height * scale};
    // A 640 x 350 mode asked at 3 on 1920 x 1040: 1920 x 1440 fails, 1280 x 960 is taken as
    // shrunk.
    if (fits(window, usableDisplay)) return {static_cast<double>(scale), window, scale < asked};
  }
  const Size window = fittedSize(shown, usableDisplay);
  // An empty usable area would give an empty window, so the shown size stands.
  if (window.width <= 0 || window.height <= 0) return {1, shown, asked > 1};
  return {static_cast<double>(window.width) / shown.width, window, true};
}

Rect pictureRect(Size picture, Size output) {
  const Size shown = shownSize(picture);
  Size placed = shown;
  if (shown.width > 0 && shown.height > 0) {
    // Whole division gives 0 when either side is too small, which selects the fraction below.
    const int scale = std::min(output.width / shown.width, output.height / shown.height);
    if (scale >= 1) {
      placed = {shown.width * scale, shown.height * scale};
    } else if (output.width > 0 && output.height > 0) {
      placed = fittedSize(shown, output);
    }
  }
  return {(output.width - placed.width) / 2, (output.height - placed.height) / 2, placed.width,
          placed.height};
}

Point modePixelAt(const Rect& placed, Size picture, Point outputPoint) {
  if (placed.width <= 0 || placed.height <= 0) return {};
  // The centre of the output pixel decides, so that stretched rows split evenly.
  const long long x = (2LL * (outputPoint.x - placed.x) + 1) * picture.width / (2LL * placed.width);
  // With 350 rows shown 960 tall, output row 2 gives 1750 / 1920 = 0 and row 3 gives 2450 / 1920 =
  // 1.
  const long long y =
      (2LL * (outputPoint.y - placed.y) + 1) * picture.height / (2LL * placed.height);
  // Points in the border land on the nearest edge pixel.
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
