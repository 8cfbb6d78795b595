/*
 * Draws a fixed arrow shape into an RGB picture and reports the rectangle it occupies. Both
 * functions take their size from the same pattern of text rows, so an edited shape keeps area and
 * drawing in step.
 */
#include "platform/host/window/mouse_arrow.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace platform::host {

namespace {

// '#' outline, '+' fill, blank transparent. The tip is the top-left pixel.
constexpr std::array<std::string_view, 17> Arrow{{
    "#",
    "##",
    "#+#",
    "#++#",
    "#+++#",
    "#++++#",
    "#+++++#",
    "#++++++#",
    "#+++++++#",
    "#++++++++#",
    "#+++++####",
    "#++#++#",
    "#+# #++#",
    "##  #++#",
    "#    #++#",
    "     #++#",
    "      ##",
}};

constexpr uint32_t OutlineColour = 0x000000;
constexpr uint32_t FillColour = 0xFFFFFF;

// Does no bounds check, so the caller must clip first. Pixels are three bytes, red first: in a
// picture 320 wide, x = 2 and y = 1 start at byte (320 + 2) * 3 = 966.
void setPixel(RgbFrame& picture, int x, int y, uint32_t colour) {
  uint8_t* at = &picture.rgb[(static_cast<size_t>(y) * static_cast<size_t>(picture.width) +
                              static_cast<size_t>(x)) *
                             3];
  at[0] = static_cast<uint8_t>(colour >> 16);
  at[1] = static_cast<uint8_t>(colour >> 8);
  at[2] = static_cast<uint8_t>(colour);
}

}  // namespace

Rect mouseArrowArea(Point tip) {
  // The rows differ in length, so the longest sets the width, here 10 pixels by 17 rows.
  size_t width = 0;
  for (const std::string_view row : Arrow) width = std::max(width, row.size());
  return {tip.x, tip.y, static_cast<int>(width), static_cast<int>(Arrow.size())};
}

void drawMouseArrow(RgbFrame& picture, Point tip) {
  for (int row = 0; row < static_cast<int>(Arrow.size()); ++row) {
    const int y = tip.y + row;
    if (y < 0 || y >= picture.height) continue;
    for (int column = 0; column < static_cast<int>(Arrow[row].size()); ++column) {
      const int x = tip.x + column;
      // The tip may lie outside the picture: at x = -3 the first three columns are skipped and the
      // rest is drawn.
      if (x < 0 || x >= picture.width) continue;
      const char cell = Arrow[row][column];
      if (cell == ' ') continue;
      setPixel(picture, x, y, cell == '#' ? OutlineColour : FillColour);
    }
  }
}

}  // namespace platform::host
