// Pictures compared with the golden PNGs under golden/.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "graphics_fixture.h"
#include "platform/hardware/vga_adapter.h"
#include "platform/machine_config.h"
#include "tests/support/golden_image.h"

namespace graphics {
namespace {

using testing::Screen;

void expectMatchesGolden(platform::VgaAdapter& adapter, const std::string& name) {
  test_support::ExpectMatchesGolden(adapter.render(), "tests/graphics/golden", name);
}

// A needle meter as the player draws it: a dithered box, the dial's upper arcs in two windows, the
// labels in the proportional and segment fonts, and the needle in XOR.
TEST(Golden, MeterPanel) {
  // The mode comes first, and then the fixture sets a 640 by 480 logical screen, so a 480-row
  // window is valid here.
  Screen screen(platform::AdapterKind::Ega, 0x10);
  Graphics& g = screen.g;
  g.SetWindow({0, 0, 640, 480});
  g.DitherWindow(raster_op::Replace, 2, 2, 1);
  for (int16_t k = 0; k < 4; ++k) {
    // Boxes are 76 wide and start 78 apart, at 10, 88, 166 and 244, which leaves two columns of
    // the outer dither between neighbours.
    const auto x = static_cast<int16_t>(10 + 78 * k);
    const int16_t y = 20;
    g.SetWindow({x, y, 76, 55});
    g.DitherWindow(raster_op::Replace, 4, 7, 8);
    // This window ends at row y + 19, above the ellipse's centre row y + 22, so only the upper arc
    // is left. It covers columns x + 4 to x + 54 and the next arc window starts at x + 56, so
    // column x + 55 gets no arc.
    g.SetWindow({static_cast<int16_t>(x + 4), static_cast<int16_t>(y + 5), 51, 15});
    g.DrawEllipseClipped(raster_op::Replace, 0, static_cast<int16_t>(x + 38),
                         static_cast<int16_t>(y + 22), 32, 12);
    g.SetWindow({static_cast<int16_t>(x + 56), static_cast<int16_t>(y + 5), 68, 15});
    g.DrawEllipseClipped(raster_op::Replace, 4, static_cast<int16_t>(x + 38),
                         static_cast<int16_t>(y + 22), 32, 12);
    g.SetWindow({static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 35), 74, 19});
    g.DitherWindow(raster_op::Replace, 3, 7, 8);
    // The window still covers just the lower band, rows y + 35 to y + 53, while the text and
    // needle that follow reach above it.
    g.SetWindow({0, 0, 640, 480});
    g.UseProportionalFont();
    g.DrawText(text_mode::Transparent, "\x96\x95", static_cast<int16_t>(x + 30),
               static_cast<int16_t>(y + 19), 0, 8, 0);
    g.UseSegmentFont();
    const std::string label = "CH " + std::to_string(k);
    g.DrawText(text_mode::Transparent, label, static_cast<int16_t>(x + 20),
               static_cast<int16_t>(y + 39), 0, 8, 8);
    // XOR with 7 flips the low three colour bits of what is already there, so the needle has to
    // come after the dithers and arcs. Its tip moves right by 10 per meter, from x + 5 to x + 35.
    g.DrawLine(raster_op::Xor, 7, static_cast<int16_t>(x + 38), static_cast<int16_t>(y + 35),
               static_cast<int16_t>(x + 5 + 10 * k), static_cast<int16_t>(y + 15));
  }
  expectMatchesGolden(screen.adapter(), "meter_panel");
}

// Each font in opaque and transparent text, proportional and fixed, and a saved image restored.
TEST(Golden, FontsAndTextModes) {
  Screen screen;
  Graphics& g = screen.g;
  g.SetWindow({0, 0, 640, 480});
  g.DitherWindow(raster_op::Replace, 1, 3, 1);
  std::string all;
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  for (int font = 0; font < 3; ++font) {
    if (font == 0) g.UseSegmentFont();
    if (font == 1) g.UseProportionalFont();
    if (font == 2) g.UseRomFont();
    for (int line = 0; line < 4; ++line) {
      const auto y = static_cast<int16_t>(10 + font * 80 + line * 18);
      // The 255 codes fill three lines of 64 and a last one of 63, where substr stops at the end
      // of the string.
      g.DrawText(line % 2 == 0 ? text_mode::Opaque : text_mode::Transparent,
                 all.substr(static_cast<size_t>(line) * 64, 64), static_cast<int16_t>(5 + line), y,
                 15, 4, font == 1 ? 0 : 9);
    }
  }
  g.UseProportionalFont();
  g.DrawText(text_mode::Opaque | raster_op::Xor, "XOR text", 20, 300, 14, 2, 0);
  g.SaveImage(15, 3, 8, 100, 60, {0, 0x6000});
  // Saved from column 3 and restored at 333, which is 5 columns into a byte, so the stored rows
  // have to be shifted on the way back.
  g.RestoreImage(raster_op::Replace, 333, 330, {0, 0x6000});
  expectMatchesGolden(screen.adapter(), "fonts_and_text_modes");
}

}  // namespace
}  // namespace graphics
