/*
 * Checks the two built-in fonts byte by byte and then the text drawing that uses them or the ROM
 * font. Choosing a font sets interrupt vector 0x43 and the BIOS character height, and the drawing
 * calls that follow use that font, so each drawing test picks one first unless it draws no
 * character. The last argument of a drawing call is the advance per character, where 0 means the
 * font's own widths. Drawing returns the pen column after the text; the clipped variant returns -1
 * when it draws nothing.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "graphics/font_data.h"
#include "graphics_fixture.h"
#include "platform/firmware/bios_data_area.h"
#include "platform/firmware/bios_video.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/hardware/vga_adapter.h"
#include "platform/machine_config.h"
#include "tests/support/case_names.h"

namespace graphics {
namespace {

using platform::AdapterKind;
using testing::Screen;
namespace bda = platform::bda;

// Glyphs are stored one after another, 14 bytes each, so the rows of code c start at c * 14; '8'
// is code 56 and starts at byte 784.
std::array<uint8_t, 14> glyph(const FontBlock& font, int code) {
  std::array<uint8_t, 14> rows{};
  for (int r = 0; r < 14; ++r) rows[r] = font.glyphs[code * 14 + r];
  return rows;
}

using Rows = std::array<uint8_t, 14>;

TEST(Fonts, KeepTheGivenGlyphRows) {
  EXPECT_EQ(glyph(SegmentFont, '8'),
            (Rows{0, 0, 0x3E, 0x41, 0x41, 0x41, 0x3E, 0x41, 0x41, 0x41, 0x3E, 0, 0, 0}));
  EXPECT_EQ(glyph(SegmentFont, '1'),
            (Rows{0, 0, 0x08, 0x08, 0x08, 0x08, 0, 0x08, 0x08, 0x08, 0x08, 0, 0, 0}));
  EXPECT_EQ(glyph(SegmentFont, ':'), (Rows{0, 0, 0, 0x08, 0x08, 0, 0, 0x08, 0x08, 0, 0, 0, 0, 0}));
  EXPECT_EQ(glyph(SegmentFont, 219), (Rows{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  const Rows square = glyph(SegmentFont, 254);
  for (int row = 0; row < 14; ++row)
    EXPECT_EQ(square[row] != 0, row >= 4 && row <= 9) << "small square, row " << row;
  EXPECT_EQ(glyph(ProportionalFont, 'A'),
            (Rows{0, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0}));
  EXPECT_EQ(glyph(ProportionalFont, '1'),
            (Rows{0, 0x30, 0x70, 0xF0, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0xFC, 0, 0, 0}));
  EXPECT_EQ(glyph(ProportionalFont, 14),
            (Rows{0, 0x70, 0xD8, 0xD8, 0xD8, 0xD8, 0x70, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(glyph(ProportionalFont, 0xC1),
            (Rows{0, 0x10, 0x28, 0x28, 0x44, 0x82, 0x54, 0x82, 0x44, 0x82, 0x44, 0, 0, 0}));
}

TEST(Fonts, SegmentFontHasAGlyphForEveryCodeButTheBlankOnes) {
  for (int code = 0; code < 256; ++code) {
    const Rows rows = glyph(SegmentFont, code);
    const bool blank = rows == Rows{};
    // The blank check covers all 256 codes, while the stroke limits below hold for the printable
    // ones from 33 to 126 only; the solid block 219, for one, fills its whole cell.
    EXPECT_EQ(blank, code == 0 || code == 32 || code == 255) << code;
    EXPECT_EQ(SegmentFont.widths[code], 8);
    if (code >= 33 && code <= 126) {
      EXPECT_EQ(rows[0] | rows[1] | rows[11] | rows[12] | rows[13], 0)
          << "strokes stay in rows 2 to 10: " << code;
      for (const uint8_t row : rows) EXPECT_EQ(row & 0x80, 0) << "seven columns: " << code;
    }
  }
}

TEST(Fonts, ProportionalWidthsAreTheTableAndNoInkReachesThem) {
  // Codes missing from these lists are 8 wide, so a change to a width in the font has to be
  // repeated here.
  const std::array<std::pair<int, std::vector<int>>, 5> narrower{{
      {3, {46, 58, 124, 174, 186, 252}},
      {4, {39, 44, 59, 96, 167, 172, 187, 224}},
      {5, {15, 33, 40, 41, 73, 91, 93, 105, 108, 137, 161, 168, 169, 201, 219, 221, 233, 236}},
      {6, {3, 14, 16, 17, 18, 19, 20, 21, 22, 23}},
      {7, {4,   34,  43,  49,  60,  61,  62,  84,  89,  102, 106, 118, 123, 125, 148,
           153, 155, 162, 171, 177, 188, 189, 190, 212, 217, 230, 234, 246, 251, 253}},
  }};
  std::array<int, 256> expected{};
  expected.fill(8);
  for (const auto& [width, codes] : narrower) {
    for (const int code : codes) expected[code] = width;
  }
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(ProportionalFont.widths[code], expected[code]) << code;
    uint8_t ink = 0;
    for (const uint8_t row : glyph(ProportionalFont, code)) ink |= row;
    // The shifted mask selects the columns from the width onwards: width 5 gives 0x07, columns 5
    // to 7. Ink there would run into the next character. For width 8 the mask is 0.
    EXPECT_EQ(ink & static_cast<uint8_t>(0xFF >> expected[code]), 0)
        << "ink at or right of the width of " << code;
  }
  for (const int blank : {0, 32, 128, 160, 255})
    EXPECT_EQ(glyph(ProportionalFont, blank), Rows{}) << blank;
  EXPECT_EQ(ProportionalFont.pad, 0);
}

TEST(Text, UseFontsSetTheVectorAndHeight) {
  Screen screen;
  auto& memory = screen.machine.memory();
  screen.g.UseSegmentFont();
  EXPECT_EQ(screen.machine.interrupts().vector(0x43), screen.g.segmentFontAddress());
  EXPECT_EQ(memory.read16(bda::at(bda::CharacterHeight)), 14);
  screen.g.UseProportionalFont();
  EXPECT_EQ(screen.machine.interrupts().vector(0x43), screen.g.proportionalFontAddress());
  EXPECT_EQ(screen.g.GlyphWidth('.'), 3);
  // 'i' is code 105, which the table above puts at width 5; the 0x100 must drop out.
  EXPECT_EQ(screen.g.GlyphWidth(0x100 + 'i'), 5) << "the low byte of the code";
}

struct RomFontCase {
  AdapterKind kind;
  uint16_t height;
  platform::FarPtr font;
};

class RomFont : public ::testing::TestWithParam<RomFontCase> {};

TEST_P(RomFont, IsTheAdaptersLargestSet) {
  // Both adapters run in mode 0x10, so the font height follows the adapter and not the mode.
  Screen screen(GetParam().kind, 0x10);
  const platform::FarPtr font = screen.g.UseRomFont();
  EXPECT_EQ(font, GetParam().font);
  EXPECT_EQ(screen.machine.interrupts().vector(0x43), font);
  EXPECT_EQ(screen.machine.memory().read16(bda::at(bda::CharacterHeight)), GetParam().height);
  // Steps of 17 sample 16 codes from 0 to 255. Widths must be 8 throughout, so none may be left
  // over from the proportional table.
  for (int code = 0; code < 256; code += 17)
    EXPECT_EQ(screen.g.GlyphWidth(static_cast<int16_t>(code)), 8);
}

INSTANTIATE_TEST_SUITE_P(
    Text, RomFont,
    ::testing::Values(RomFontCase{AdapterKind::Vga, 16, platform::video_rom::Font8x16},
                      RomFontCase{AdapterKind::Ega, 14, platform::video_rom::Font8x14}),
    [](const auto& c) { return test_support::adapterName(c.param.kind); });

TEST(Text, EmptyStringReturnsThePenXOfTheLastOperation) {
  Screen screen;
  screen.g.DrawLine(raster_op::Replace, 1, 10, 10, 77, 12);
  // The position 300, 300 is ignored when there is nothing to draw; 77 and 12 are the end point of
  // the line above.
  EXPECT_EQ(screen.g.DrawText(0, "", 300, 300, 15, 0, 8), 77);
  EXPECT_EQ(screen.g.state().penY, 12);
}

TEST(Text, HiInTheProportionalFontAdvancesByItsWidths) {
  Screen screen;
  screen.g.UseProportionalFont();
  // The widths are 8 for H, 5 for i and 5 for the exclamation mark, so the pen goes from 100 to
  // 118.
  EXPECT_EQ(screen.g.DrawText(text_mode::Transparent, "Hi!", 100, 20, 15, 0, 0), 118);
  EXPECT_EQ(screen.g.state().penX, 118);
  EXPECT_EQ(screen.g.state().penY, 20);
  // A fixed advance of 8 overrides the font's widths: 100 + 3 * 8 = 124.
  EXPECT_EQ(screen.g.DrawText(text_mode::Transparent, "Hi!", 100, 40, 15, 0, 8), 124);
}

TEST(Text, OpaqueCellsTakeInkAndBackground) {
  Screen screen;
  screen.g.UseSegmentFont();
  screen.g.DrawText(text_mode::Opaque, "8", 16, 0, 12, 1, 8);
  const Rows eight = glyph(SegmentFont, '8');
  for (int row = 0; row < 14; ++row) {
    for (int column = 0; column < 8; ++column) {
      const bool ink = (eight[row] >> (7 - column)) & 1;
      EXPECT_EQ(screen.pixel(16 + column, row), ink ? 12 : 1) << row << "," << column;
    }
  }
  // One pixel to the left, to the right and below the cell must stay untouched, as the cell covers
  // columns 16 to 23 and rows 0 to 13.
  EXPECT_EQ(screen.pixel(15, 0), 0);
  EXPECT_EQ(screen.pixel(24, 0), 0);
  EXPECT_EQ(screen.pixel(16, 14), 0);
}

// Expected adapter memory writes for one glyph row, at a column that is on a byte boundary (64) or
// three pixels past one (67).
struct CellCase {
  int16_t x;
  int16_t mode;
  uint64_t writesPerRow;
};

class CellWrites : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellWrites, OneOrTwoBytesPerRowForInkAndBackground) {
  Screen screen;
  screen.g.UseSegmentFont();
  const uint64_t before = screen.adapter().memoryWrites();
  screen.g.DrawText(GetParam().mode, "8", GetParam().x, 0, 15, 4, 8);
  // Ink costs one write per byte touched and the opaque background as many again. At 64 the cell
  // is one byte wide, at 67 it straddles two, so an opaque row takes 2 or 4 writes. All 14 rows
  // count, even the five rows of the 8 that have no ink.
  EXPECT_EQ(screen.adapter().memoryWrites() - before, 14 * GetParam().writesPerRow);
  // The ink lands at x however the cell straddles bytes: the 8's top bar and its side strokes.
  const int x = GetParam().x;
  const uint8_t background = GetParam().mode == text_mode::Opaque ? 4 : 0;
  // Row 2 of the glyph is 0x3E, ink in columns 2 to 6, and row 3 is 0x41, ink in columns 1 and 7
  // only. Column 8 belongs to no cell and stays 0.
  EXPECT_EQ(screen.pixel(x + 2, 2), 15);
  EXPECT_EQ(screen.pixel(x + 1, 3), 15);
  EXPECT_EQ(screen.pixel(x + 7, 3), 15);
  EXPECT_EQ(screen.pixel(x, 3), background);
  EXPECT_EQ(screen.pixel(x + 6, 3), background);
  EXPECT_EQ(screen.pixel(x + 8, 3), 0);
}

INSTANTIATE_TEST_SUITE_P(Text, CellWrites,
                         ::testing::Values(CellCase{64, text_mode::Transparent, 1},
                                           CellCase{64, text_mode::Opaque, 2},
                                           CellCase{67, text_mode::Transparent, 2},
                                           CellCase{67, text_mode::Opaque, 4}),
                         [](const auto& c) {
                           return "x_" + std::to_string(c.param.x) +
                                  (c.param.mode == text_mode::Opaque ? "_opaque" : "_transparent");
                         });

TEST(Text, TheWindowsRightEdgeTakesTheInkOfTheLastColumn) {
  Screen screen;
  screen.g.UseRomFont();
  screen.g.DrawText(text_mode::Opaque, "\xDB", 632, 0, 15, 4, 8);  // a solid block
  EXPECT_EQ(screen.pixel(638, 5), 15);
  EXPECT_EQ(screen.pixel(639, 5), 4) << "no ink at x2, but the background";
  Screen transparent;
  transparent.g.UseRomFont();
  transparent.g.DrawText(text_mode::Transparent, "\xDB", 632, 0, 15, 4, 8);
  // Transparent text has no background to put in the last column, so the old pixel stays.
  EXPECT_EQ(transparent.pixel(639, 5), 0);
}

TEST(Text, ClippedTextSkipsWholeCellsLeftOfTheWindow) {
  Screen screen;
  screen.g.UseSegmentFont();
  screen.g.SetWindow({100, 50, 200, 40});
  // Cells at 80, 88 and 96 start left of the window and are dropped whole, even the third, which
  // would reach column 103. Drawing starts at 104 with D, and five characters bring the pen to
  // 144.
  EXPECT_EQ(screen.g.DrawTextClipped(text_mode::Transparent, "ABCDEFGH", 80, 60, 15, 0, 8),
            80 + 24 + 5 * 8);
  for (int x = 0; x < 104; ++x) {
    for (int y = 60; y < 74; ++y) ASSERT_EQ(screen.pixel(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(screen.g.DrawTextClipped(text_mode::Transparent, "AB", 80, 60, 15, 0, 8), -1)
      << "nothing left to draw";
}

TEST(Text, ClippedTextRefusesRowsAtOrBelowTheWindowsBottomAndCutsTheGlyph) {
  Screen screen;
  screen.g.UseRomFont();
  screen.g.SetWindow({0, 0, 640, 100});  // y2 = 99
  EXPECT_EQ(screen.g.DrawTextClipped(text_mode::Opaque, "A", 10, 99, 15, 4, 8), -1);
  // Rows 95 to 98 of the cell are drawn and the rest is cut off. The pen still advances by a full
  // cell, from 10 to 18.
  EXPECT_EQ(screen.g.DrawTextClipped(text_mode::Opaque, "A", 10, 95, 15, 4, 8), 18);
  EXPECT_EQ(screen.pixel(10, 98), 4);
  EXPECT_EQ(screen.pixel(10, 99), 0) << "the bottom row is never drawn";
  EXPECT_EQ(screen.g.DrawTextClipped(text_mode::Opaque, "A", 700, 10, 15, 4, 8), -1)
      << "right of the window";
}

TEST(Text, ClippedTextStopsOnceThePenPassesTheRightEdge) {
  Screen screen;
  screen.g.UseSegmentFont();
  screen.g.SetWindow({0, 0, 30, 100});
  // The window ends at column 29. The fourth cell starts at 24, inside it, and moves the pen to
  // 32, past the edge, so the fifth character is not drawn and does not add to the result.
  EXPECT_EQ(screen.g.DrawTextClipped(text_mode::Opaque, "88888", 0, 10, 15, 4, 8), 32);
}

}  // namespace
}  // namespace graphics
