#include "platform/host/window/mouse_arrow.h"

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

}  // namespace

void drawMouseArrow(RgbPicture& picture, Point tip) {
  for (int row = 0; row < static_cast<int>(Arrow.size()); ++row) {
    const int y = tip.y + row;
    if (y < 0 || y >= picture.size.height) continue;
    for (int column = 0; column < static_cast<int>(Arrow[row].size()); ++column) {
      const int x = tip.x + column;
      if (x < 0 || x >= picture.size.width) continue;
      const char cell = Arrow[row][column];
      if (cell == ' ') continue;
      picture.setPixel(x, y, cell == '#' ? OutlineColour : FillColour);
    }
  }
}

}  // namespace platform::host
