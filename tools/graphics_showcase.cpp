// Draws every primitive of the graphics library, each font and each text mode onto one 640 x 480
// screen of an emulated VGA and writes the picture as a PNG, so that a person can look at it.
//
//   graphics_showcase [FILE.png]     (default: graphics_showcase.png)

#include <cstdio>
#include <memory>
#include <string>

#include "graphics/graphics.h"
#include "platform/far_pointer.h"
#include "platform/firmware/dos.h"
#include "platform/hardware/vga_adapter.h"
#include "platform/machine.h"
#include "platform/output/png_writer.h"

namespace {

using graphics::Graphics;
using graphics::WindowRect;
namespace op = graphics::raster_op;
namespace text = graphics::text_mode;

// Leaves the proportional font selected, so a caller that goes on in another font has to select it
// again.
void caption(Graphics& g, int16_t x, int16_t y, const char* label) {
  g.UseProportionalFont();
  g.DrawText(text::Transparent, label, x, y, 15, 0, 0);
}

// Dithers and fills act on the current window, which stays set until the next SetWindow. Each
// group therefore ends by setting the full screen again before its caption. Rectangles are x, y,
// width and height.
void drawPrimitives(Graphics& g) {
  g.SetWindow({0, 0, 640, 480});
  g.DitherWindow(op::Replace, 2, 2, 1);

  // Dither densities 0 to 4, a pattern fill and a solid fill.
  for (int16_t density = 0; density <= 4; ++density) {
    // The swatches are 36 wide at a pitch of 40, which leaves gaps of 4: they start at x = 8, 48,
    // 88, 128 and 168, and the last ends just before the pattern fill at 208.
    g.SetWindow({static_cast<int16_t>(8 + density * 40), 8, 36, 30});
    g.DitherWindow(op::Replace, density, 14, 4);
  }
  g.SetWindow({208, 8, 60, 30});
  g.PatternFillWindow(op::Replace, std::string("\x01\x09\x0A\x0B\x0C\x0D\x0E", 7));
  g.SetWindow({272, 8, 40, 30});
  g.FillWindow(op::Replace, 5);
  g.SetWindow({0, 0, 640, 480});
  caption(g, 8, 40, "dither 0-4, pattern, fill");

  // Lines: a fan in every direction, a styled line and XOR lines over a fill.
  for (int16_t i = 0; i <= 12; ++i) {
    g.DrawLine(op::Replace, static_cast<int16_t>(1 + i % 15), 380, 50,
               static_cast<int16_t>(320 + i * 10), 8);
    // The offset of 5 gives the two fans different colours in the same step. Adding 1 after the
    // modulo keeps colour 0 out: i = 9 gives 15, i = 10 gives 1.
    g.DrawLine(op::Replace, static_cast<int16_t>(1 + (i + 5) % 15), 380, 50,
               static_cast<int16_t>(440), static_cast<int16_t>(8 + i * 7));
  }
  // The explicit length is needed because the style contains zero bytes; without it the string
  // would end after the first two.
  g.DrawStyledLine(op::Replace, std::string("\x0F\x0F\x00\x0C\x0C\x00", 6), 460, 10, 630, 40);
  g.SetWindow({460, 44, 170, 12});
  g.FillWindow(op::Replace, 7);
  g.SetWindow({0, 0, 640, 480});
  // XOR with 15 inverts all four colour bits, so the fill of 7 turns to 8. A pixel that both lines
  // touch returns to 7.
  g.DrawLine(op::Xor, 15, 460, 50, 630, 50);
  g.DrawLine(op::Xor, 15, 460, 44, 630, 55);
  caption(g, 320, 58, "lines, styled line, XOR lines");

  // Ellipses: unclipped, clipped by a window, and XOR twice (nothing left).
  g.DrawEllipse(op::Replace, 15, 60, 110, 50, 20);
  g.DrawEllipse(op::Replace, 11, 60, 110, 20, 20);
  // A horizontal radius of 0 tests the narrowest ellipse.
  g.DrawEllipse(op::Replace, 12, 60, 110, 0, 15);
  g.SetWindow({130, 80, 80, 25});
  g.FillWindow(op::Replace, 0);
  // The ellipse spans rows 100 to 124 but the window ends at row 104, so just the top of the curve
  // shows.
  g.DrawEllipseClipped(op::Replace, 14, 170, 112, 32, 12);
  g.SetWindow({214, 80, 80, 25});
  g.FillWindow(op::Replace, 8);
  g.DrawEllipseClipped(op::Replace, 4, 254, 112, 32, 12);
  g.SetWindow({0, 0, 640, 480});
  g.DrawEllipse(op::Xor, 14, 340, 110, 30, 15);
  g.DrawEllipse(op::Xor, 14, 340, 110, 30, 15);
  caption(g, 8, 134, "ellipses; clipped meter arcs; XOR twice at right (gone)");
}

// One y runs through all the blocks: it starts at 152 and reaches 366 at the last caption, clear
// of the text mode panel that begins at 406. A further row has to fit into that gap.
void drawFonts(Graphics& g) {
  std::string all;
  int16_t y = 152;
  g.UseSegmentFont();
  for (int row = 0; row < 2; ++row) {
    all.clear();
    for (int c = 33 + row * 47; c < 33 + (row + 1) * 47 && c < 127; ++c)
      all.push_back(static_cast<char>(c));
    g.DrawText(text::Opaque, all, 8, y, 12, 8, 8);
    y = static_cast<int16_t>(y + 15);
  }
  for (int row = 0; row < 4; ++row) {
    all.clear();
    // Row 0 shows codes 1 to 31. The others take 43 codes each: 127 to 169, 170 to 212 and 213 to
    // 255.
    for (int c = (row == 0 ? 1 : 127 + (row - 1) * 43);
         c < (row == 0 ? 32 : 127 + row * 43) && c < 256; ++c) {
      all.push_back(static_cast<char>(c));
    }
    g.DrawText(text::Opaque, all, 8, y, 10, 0, 8);
    y = static_cast<int16_t>(y + 15);
  }
  caption(g, 400, 152, "segment font");

  g.UseProportionalFont();
  for (const int first : {1, 33, 80, 128, 160, 208}) {
    all.clear();
    // The row length depends on its first code: 31 codes from 1, 32 from 128 (up to 159, so that
    // 160 starts the next row), and 47 from the others, such as 33 to 79.
    for (int c = first; c < first + (first == 1 ? 31 : first == 128 ? 32 : 47) && c < 256; ++c)
      all.push_back(static_cast<char>(c));
    g.DrawText(text::Opaque, all, 8, y, 15, 1, 0);
    y = static_cast<int16_t>(y + 15);
  }
  // y has already moved on to the next row, hence the step back to label the last one.
  caption(g, 400, y - 15, "proportional font");

  g.UseRomFont();
  all.clear();
  for (int c = 32; c < 112; ++c) all.push_back(static_cast<char>(c));
  // At 8 pixels a character, 78 characters from x = 8 end at 632, inside the 640 columns.
  g.DrawText(text::Opaque, all.substr(0, 78), 8, y, 0, 7, 8);
  y = static_cast<int16_t>(y + 17);
  all.clear();
  for (int c = 176; c < 254; ++c) all.push_back(static_cast<char>(c));
  g.DrawText(text::Opaque, all, 8, y, 0, 7, 8);
  y = static_cast<int16_t>(y + 17);
  caption(g, 8, y, "ROM font 8 x 16");
}

void drawTextModes(Graphics& g) {
  const int16_t y = 410;
  g.SetWindow({4, y - 4, 632, 70});
  // The dithered ground makes the modes distinguishable: opaque text covers it, transparent text
  // lets it show between the strokes.
  g.DitherWindow(op::Replace, 2, 3, 6);
  g.SetWindow({0, 0, 640, 480});
  g.UseSegmentFont();
  int16_t x = 8;
  // DrawText returns the x at which the next text continues, so the samples join up whatever their
  // widths.
  x = g.DrawText(text::Opaque, "OPAQUE ", x, y, 15, 4, 8);
  x = g.DrawText(text::Transparent, "TRANSPARENT ", x, y, 15, 4, 8);
  // Text mode and raster operation share one argument. Over the ground colours 3 and 6, XOR with
  // 15 gives 12 and 9, OR with 8 gives 11 and 14, and AND with 4 gives 0 and 4.
  x = g.DrawText(text::Transparent | op::Xor, "XOR ", x, y, 15, 0, 8);
  x = g.DrawText(text::Transparent | op::Or, "OR ", x, y, 8, 0, 8);
  g.DrawText(text::Transparent | op::And, "AND", x, y, 4, 0, 8);

  g.UseProportionalFont();
  x = g.DrawText(text::Opaque, "Proportional, opaque at x mod 8 = 3 ", 11, y + 18, 0, 14, 0);
  g.DrawText(text::Transparent, "~ \x93\x8D\x81\x8C\x8C \x83\x81\x90\x89\x94\x81\x8C\x93", x,
             y + 18, 0, 14, 0);
  g.SetWindow({40, y + 34, 200, 30});
  // The text starts 20 pixels left of the window, so its beginning is cut as well.
  g.DrawTextClipped(text::Opaque, "clipped to a window: this text is cut off", 20, y + 36, 14, 1,
                    0);
  g.SetWindow({0, 0, 640, 480});
  g.DrawText(text::Opaque, "\xC8\xE5\xEC\xEC\xEF \xCF\xF5\xF4\xEC\xE9\xEE\xE5", 260, y + 36, 15, 0,
             0);
  g.UseRomFont();
  // Four characters of 8 pixels from 608 end exactly at the right border, 640.
  g.DrawText(text::Opaque, "edge", 608, y + 36, 0, 15, 8);
}

void drawSavedImage(Graphics& g, platform::Machine& machine) {
  // Save the first dither swatches and restore them, shifted, with XOR and into planes 2 and 0
  // only.
  const uint16_t segment = machine.dos().allocate(0x100);
  const platform::FarPtr buffer{0, segment};
  g.SaveImage(15, 11, 8, 90, 37, buffer);
  g.RestoreImage(op::Replace, 475, 60, buffer);
  g.RestoreImage(op::Xor, 565, 60, buffer);
  // Byte 5 of the saved image selects the planes to restore; 5 is binary 0101, planes 0 and 2.
  // This changes the buffer itself, so the full copies have to come first.
  machine.memory().write8(buffer + 5, 5);
  g.RestoreImage(op::Replace, 475, 95, buffer);
  machine.dos().release(segment);
  caption(g, 475, 126, "saved images: copy, XOR, planes 2+0");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string output = argc > 1 ? argv[1] : "graphics_showcase.png";
  const auto owned = std::make_unique<platform::Machine>();
  platform::Machine& machine = *owned;
  // Declared after the machine it draws on, so it is destroyed before it.
  Graphics g(machine);
  g.SetVideoMode(0x12);
  g.SetLogicalScreen(640, 480);
  drawPrimitives(g);
  drawFonts(g);
  drawTextModes(g);
  // Copies pixels from the screen, so drawPrimitives must have drawn the swatches by now.
  drawSavedImage(g, machine);
  std::string error;
  if (!platform::writePng(output, machine.adapter()->render(), &error)) {
    std::fprintf(stderr, "graphics_showcase: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", output.c_str());
  return 0;
}
