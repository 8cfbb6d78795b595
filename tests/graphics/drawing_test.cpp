/*
 * Checks the drawing calls of Graphics by their traces on an emulated screen: lit pixels, plane
 * contents, pen position, register values and the count of memory writes. A test draws on a
 * Screen, mostly a fresh one, and reads the result back through the same fixture. Expected pixels
 * are either written out as sets or worked out in the test, while XOR tests scribble over the
 * screen first and compare whole planes with a copy or with a second screen. The parameterized
 * suites run one body over a table of cases, and several depend on windows of at least three rows,
 * since smaller ones are not filled.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>

#include "graphics_fixture.h"
#include "platform/hardware/vga_adapter.h"
#include "tests/support/case_names.h"

namespace graphics {
namespace {

using testing::Screen;
using Pixels = std::set<std::pair<int, int>>;

// One expected set serves both directions, so a case also fixes how ties are rounded: the pixels
// may not depend on which end comes first.
struct LineCase {
  const char* what;
  int16_t x1, y1, x2, y2;
  Pixels expected;
};

class Lines : public ::testing::TestWithParam<LineCase> {};

// Draws the line on two separate screens with its ends swapped and holds both to the same set. The
// set carries positions only, so the colour is checked apart, at the first end. The pen must
// finish at the second point given, not at the right or lower end.
TEST_P(Lines, DrawTheirPixelSetFromEitherEnd) {
  const LineCase& c = GetParam();
  Screen forward;
  forward.g.DrawLine(raster_op::Replace, 9, c.x1, c.y1, c.x2, c.y2);
  EXPECT_EQ(forward.litPixels(40), c.expected) << c.what;
  EXPECT_EQ(forward.pixel(c.x1, c.y1), 9);
  EXPECT_EQ(forward.g.state().penX, c.x2);
  EXPECT_EQ(forward.g.state().penY, c.y2);
  Screen backward;
  backward.g.DrawLine(raster_op::Replace, 9, c.x2, c.y2, c.x1, c.y1);
  EXPECT_EQ(backward.litPixels(40), c.expected) << c.what << " drawn the other way";
}

// The rising case has the ties: from (6,4) to (12,1) the exact row at x = 7 is 3.5 and at x = 9 it
// is 2.5, and the set takes the upper row each time. A line stepped from the other end with the
// same rule for halves would take the lower one, so the drawing has to allow for direction.
INSTANTIATE_TEST_SUITE_P(
    Drawing, Lines,
    ::testing::Values(LineCase{"single point", 5, 5, 5, 5, {{5, 5}}},
                      LineCase{"vertical", 9, 2, 9, 5, {{9, 2}, {9, 3}, {9, 4}, {9, 5}}},
                      LineCase{"horizontal across bytes",
                               6,
                               1,
                               17,
                               1,
                               {{6, 1},
                                {7, 1},
                                {8, 1},
                                {9, 1},
                                {10, 1},
                                {11, 1},
                                {12, 1},
                                {13, 1},
                                {14, 1},
                                {15, 1},
                                {16, 1},
                                {17, 1}}},
                      LineCase{"45 degrees", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
                      LineCase{"x-major rising",
                               6,
                               4,
                               12,
                               1,
                               {{6, 4}, {7, 3}, {8, 3}, {9, 2}, {10, 2}, {11, 1}, {12, 1}}},
                      LineCase{
                          "y-major", 3, 0, 5, 5, {{3, 0}, {3, 1}, {4, 2}, {4, 3}, {5, 4}, {5, 5}}}),
    test_support::NamedByWhat());

TEST(Drawing, HorizontalLinesOfEveryLengthLightJustTheirPixels) {
  // Short lines and long ones (whose whole bytes go as one string move), from and to any bit.
  for (const int x1 : {0, 3, 8, 13}) {
    // The lengths give lines within a byte, over a byte border and over many whole bytes. From x =
    // 3, length 73 ends at 75: part of byte 0, bytes 1 to 8 whole, and part of byte 9.
    for (const int length : {1, 6, 9, 17, 73, 80, 150, 301}) {
      const int x2 = x1 + length - 1;
      Screen screen;
      screen.g.DrawLine(raster_op::Replace, 12, static_cast<int16_t>(x1), 7,
                        static_cast<int16_t>(x2), 7);
      std::set<std::pair<int, int>> expected;
      for (int x = x1; x <= x2; ++x) expected.emplace(x, 7);
      EXPECT_EQ(screen.litPixels(10), expected) << x1 << " to " << x2;
      // The set says nothing of colour, so the last pixel, in the partly covered end byte if there
      // is one, is read for it.
      EXPECT_EQ(screen.pixel(x2, 7), 12) << x1 << " to " << x2;
      // Drawn twice with XOR over other pixels, the line leaves them as they were.
      Screen twice;
      twice.scribble();
      const auto before = twice.planes().words;
      for (int pass = 0; pass < 2; ++pass) {
        // The ends are given right to left here, so the long runs are tried in that direction too.
        twice.g.DrawLine(raster_op::Xor, 5, static_cast<int16_t>(x2), 7,
                         static_cast<int16_t>(x1), 7);
      }
      EXPECT_EQ(twice.planes().words, before) << x1 << " to " << x2;
    }
  }
}

// XOR with 13 flips planes 0, 2 and 3, and a second pass over the same pixels flips them back. The
// check between the passes keeps a line that draws nothing from passing.
TEST(Drawing, XorLinesDrawEachPixelOnceSoTwiceRestores) {
  Screen screen;
  screen.scribble();
  const auto before = screen.planes().words;
  for (const std::array<int16_t, 4> line : {std::array<int16_t, 4>{3, 7, 200, 90},
                                            {10, 10, 10, 60},
                                            {5, 30, 300, 30},
                                            {100, 100, 20, 10},
                                            {0, 0, 40, 40}}) {
    screen.g.DrawLine(raster_op::Xor, 13, line[0], line[1], line[2], line[3]);
    EXPECT_NE(screen.planes().words, before);
    screen.g.DrawLine(raster_op::Xor, 13, line[0], line[1], line[2], line[3]);
    EXPECT_EQ(screen.planes().words, before);
  }
}

// Two screens get the same scribble; one draws the old and the new line with XOR, the other makes
// the move in one call, and both must end alike. Pixels common to the two lines, such as a
// needle's pivot, are flipped twice and so must come out unchanged. For a line moved onto itself
// that is every pixel, yet the pen still has to arrive at the new end.
TEST(Drawing, AMovedXorLineLeavesWhatTheTwoLinesLeave) {
  // Lines from one pivot (a needle's moves, close and far apart), lines with no pixel in common,
  // a line moved onto itself, horizontal and vertical lines and lines drawn towards the left; each
  // move made again further on, by whole bytes and rows (as the meters side by side make it) and
  // by a part of a byte, on either adapter.
  struct Move {
    const char* what;
    LineEnds from, to;
  };
  const Move moves[] = {
      {"needle one step", {300, 200, 270, 180}, {300, 200, 271, 179}},
      {"needle across", {300, 200, 270, 180}, {300, 200, 330, 181}},
      {"needle upright", {300, 200, 299, 165}, {300, 200, 301, 165}},
      {"apart", {3, 7, 200, 90}, {10, 300, 60, 310}},
      {"onto itself", {5, 5, 40, 17}, {5, 5, 40, 17}},
      {"reversed onto itself", {5, 5, 40, 17}, {40, 17, 5, 5}},
      {"horizontal overlapping", {5, 30, 300, 30}, {100, 30, 400, 30}},
      {"vertical and crossing", {10, 10, 10, 60}, {0, 30, 50, 30}},
  };
  // The sums are int, and brace initialization refuses to narrow them to int16_t without the
  // casts.
  const auto shifted = [](const LineEnds& line, int16_t dx, int16_t dy) {
    return LineEnds{static_cast<int16_t>(line.x1 + dx), static_cast<int16_t>(line.y1 + dy),
                    static_cast<int16_t>(line.x2 + dx), static_cast<int16_t>(line.y2 + dy)};
  };
  for (const auto& [adapter, mode] : {std::pair{platform::AdapterKind::Vga, int16_t{0x12}},
                                      std::pair{platform::AdapterKind::Ega, int16_t{0x10}}}) {
    for (const Move& move : moves) {
      SCOPED_TRACE(move.what);
      Screen twice(adapter, mode);
      twice.scribble();
      Screen once(adapter, mode);
      once.scribble();
      // Nothing is cleared between the shifts, so the planes compared below hold the result of all
      // four. The second {0, 0} flips back what the first one drew. A shift of 16 keeps the
      // position within the byte, while 77 is nine bytes and five pixels.
      for (const auto& [dx, dy] : {std::pair<int16_t, int16_t>{0, 0}, {16, 3}, {0, 0}, {77, 60}}) {
        const LineEnds from = shifted(move.from, dx, dy);
        const LineEnds to = shifted(move.to, dx, dy);
        twice.g.DrawLine(raster_op::Xor, 7, from.x1, from.y1, from.x2, from.y2);
        twice.g.DrawLine(raster_op::Xor, 7, to.x1, to.y1, to.x2, to.y2);
        once.g.moveXorLine(7, from, to);
        EXPECT_EQ(once.g.state().penX, to.x2);
        EXPECT_EQ(once.g.state().penY, to.y2);
      }
      EXPECT_EQ(once.planes().words, twice.planes().words);
      // The registers are left as a line leaves them, so the next drawing finds what it expects.
      for (const uint8_t index :
           {gc::SetReset, gc::EnableSetReset, gc::DataRotate, gc::Mode, gc::BitMask}) {
        // Without int{} the index would be printed as a character.
        EXPECT_EQ(once.gc(index), twice.gc(index)) << "register " << int{index};
      }
      // The map mask belongs to the sequencer, not the graphics controller, and a wrong one would
      // keep later writes from some planes.
      EXPECT_EQ(once.adapter().sequencer().reg(SequencerMapMask),
                twice.adapter().sequencer().reg(SequencerMapMask));
    }
  }
}

// Pixels 3 to 5 are bits 4, 3 and 2 of the byte, 10h + 08h + 04h = 1Ch. Colour 15 sets them in all
// four planes with a single write. The counter is read before and after, so only the line's own
// writes count.
TEST(Drawing, AHorizontalLineInsideOneByteIsOneWriteWithItsMask) {
  Screen screen;
  const uint64_t writes = screen.adapter().memoryWrites();
  screen.g.DrawLine(raster_op::Replace, 15, 3, 0, 5, 0);
  EXPECT_EQ(screen.adapter().memoryWrites() - writes, 1u);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(screen.planes().byte(p, 0), 0x1C);
}

// The line moves down a row between x = 7 and x = 8, so row 0 lies in byte 0 and row 1 in byte 1.
// Sixteen pixels thus cost two writes, not sixteen.
TEST(Drawing, AnXMajorLineWritesEachRowsByteOnce) {
  Screen screen;
  const uint64_t writes = screen.adapter().memoryWrites();
  screen.g.DrawLine(raster_op::Replace, 15, 0, 0, 15, 1);  // two rows, one byte each
  EXPECT_EQ(screen.adapter().memoryWrites() - writes, 2u);
}

// Set/Reset is the one register whose final value differs by call: the ellipse leaves its colour
// there. With Enable Set/Reset at 0 that value has no effect on a plain write.
struct RegisterCase {
  const char* what;
  void (*draw)(Graphics&);
  uint8_t setReset;
};

class RegistersOnReturn : public ::testing::TestWithParam<RegisterCase> {};

// Together these values make a plain byte write store its data unchanged: write mode 0, no logical
// function, all bits open. Several cases draw with a nonzero raster op, so a call that left its
// function set would fail here.
TEST_P(RegistersOnReturn, AreLeftAsTheLibraryPromises) {
  Screen screen;
  GetParam().draw(screen.g);
  EXPECT_EQ(screen.gc(0), GetParam().setReset) << GetParam().what << ": Set/Reset";
  EXPECT_EQ(screen.gc(1), 0) << GetParam().what << ": Enable Set/Reset";
  EXPECT_EQ(screen.gc(3), 0) << GetParam().what << ": Function Select";
  EXPECT_EQ(screen.gc(5), 0) << GetParam().what << ": Mode";
  EXPECT_EQ(screen.gc(7), 0x0F) << GetParam().what << ": Colour Don't Care";
  EXPECT_EQ(screen.gc(8), 0xFF) << GetParam().what << ": Bit Mask";
}

INSTANTIATE_TEST_SUITE_P(
    Drawing, RegistersOnReturn,
    ::testing::Values(
        RegisterCase{"line", [](Graphics& g) { g.DrawLine(24, 7, 1, 2, 30, 9); }, 0},
        RegisterCase{"styled line",
                     [](Graphics& g) { g.DrawStyledLine(16, "\x01\x02", 1, 2, 30, 9); }, 0},
        RegisterCase{"fill", [](Graphics& g) { g.FillWindow(8, 7); }, 0},
        RegisterCase{"dither", [](Graphics& g) { g.DitherWindow(0, 2, 2, 1); }, 0},
        RegisterCase{"pattern", [](Graphics& g) { g.PatternFillWindow(0, "\x01\x02\x03"); }, 0},
        RegisterCase{"ellipse", [](Graphics& g) { g.DrawEllipse(24, 6, 100, 100, 30, 20); }, 6},
        RegisterCase{"text", [](Graphics& g) { g.DrawText(24, "Ab", 100, 100, 14, 1, 0); }, 0},
        RegisterCase{"restore",
                     [](Graphics& g) {
                       // The save supplies the image that the restore reads from the same address;
                       // the registers are checked after both.
                       g.SaveImage(15, 0, 0, 20, 5, {0, 0x9000});
                       g.RestoreImage(24, 3, 50, {0, 0x9000});
                     },
                     0}),
    test_support::NamedByWhat());

// The first line is given from x = 6 to x = 0, yet the colours count from x = 0: 1, 2, 3, 1 and so
// on. Only the pen follows the order of the ends.
TEST(Drawing, StyledLineTakesTheColoursInTurnFromTheLeftEnd) {
  Screen screen;
  screen.g.DrawStyledLine(raster_op::Replace, "\x01\x02\x03", 6, 0, 0, 0);
  for (int x = 0; x <= 6; ++x) EXPECT_EQ(screen.pixel(x, 0), 1 + x % 3) << x;
  EXPECT_EQ(screen.g.state().penX, 0);
  screen.g.DrawStyledLine(raster_op::Replace, "\x04\x05", 2, 9, 2, 5);
  EXPECT_EQ(screen.pixel(2, 5), 4) << "a vertical line starts at its upper end";
  EXPECT_EQ(screen.pixel(2, 6), 5);
  screen.g.DrawStyledLine(raster_op::Replace, "", 50, 50, 60, 60);
  EXPECT_EQ(screen.g.state().penX, 2) << "an empty pattern leaves the pen";
}

constexpr int16_t Xc = 100, Yc = 50;

// The lower right quadrant is compared point by point, and the total count covers the other three.
TEST(Ellipse, The32By12EllipsePlotsItsPointList) {
  Screen screen;
  screen.g.DrawEllipse(raster_op::Replace, 15, Xc, Yc, 32, 12);
  Pixels quadrant;
  for (const auto& [x, y] : screen.litPixels(100)) {
    if (x >= Xc && y >= Yc) quadrant.emplace(x - Xc, y - Yc);
  }
  Pixels expected;
  const auto add = [&](int x0, int x1, int y) {
    for (int x = x0; x <= x1; ++x) expected.emplace(x, y);
  };
  add(0, 9, 12), add(10, 15, 11), add(16, 19, 10), add(20, 22, 9), add(23, 24, 8), add(25, 26, 7),
      add(27, 28, 6);
  add(29, 29, 5), add(30, 30, 4), add(31, 31, 3), add(32, 32, 2), add(32, 32, 1), add(32, 32, 0);
  EXPECT_EQ(quadrant, expected);
  // The list has 35 points, and 4 * 35 counts each of the four axis ends in two quadrants. Taking
  // 4 off leaves 136.
  EXPECT_EQ(screen.litPixels(100).size(), 4 * expected.size() - 4 /* shared axis points */ - 0);
}

// A point on an axis is its own mirror image, so it is plotted twice and XOR cancels it. The point
// one column beside it has a separate mirror image and stays lit.
TEST(Ellipse, XorWritesTheAxisPointsTwice) {
  Screen screen;
  screen.g.DrawEllipse(raster_op::Xor, 15, Xc, Yc, 32, 12);
  EXPECT_EQ(screen.pixel(Xc, Yc + 12), 0);
  EXPECT_EQ(screen.pixel(Xc + 32, Yc), 0);
  EXPECT_EQ(screen.pixel(Xc + 1, Yc + 12), 15);
}

// With one radius at zero the ellipse shrinks to a segment, here 11 pixels from row 45 to 55. Its
// mirrored halves coincide, so under XOR nothing remains.
TEST(Ellipse, ZeroRadii) {
  Screen screen;
  screen.g.DrawEllipse(raster_op::Replace, 3, Xc, Yc, 0, 5);
  Pixels segment;
  for (int y = Yc - 5; y <= Yc + 5; ++y) segment.emplace(Xc, y);
  EXPECT_EQ(screen.litPixels(100), segment);
  Screen point;
  point.g.DrawEllipse(raster_op::Replace, 3, Xc, Yc, 0, 0);
  EXPECT_EQ(point.litPixels(100), (Pixels{{Xc, Yc}}));
  for (const auto& [rx, ry] : {std::pair<int16_t, int16_t>{0, 5}, {7, 0}}) {
    Screen xored;
    xored.g.DrawEllipse(raster_op::Xor, 3, Xc, Yc, rx, ry);
    EXPECT_TRUE(xored.litPixels(100).empty()) << rx << "," << ry;
  }
}

// The ellipse covers rows 38 to 62, so the window lets through rows 38 to 44. The second one,
// centred on row 10, would begin at row -2 and is dropped whole, though most of it would be on the
// screen.
TEST(Ellipse, ClippedDrawsOnlyInsideTheWindowAndNothingWhenItReachesAboveTheTop) {
  Screen screen;
  screen.g.SetWindow({Xc - 40, Yc - 20, 80, 15});  // rows 30..44: the upper arc only
  screen.g.DrawEllipseClipped(raster_op::Replace, 4, Xc, Yc, 32, 12);
  const Pixels lit = screen.litPixels(100);
  EXPECT_FALSE(lit.empty());
  for (const auto& [x, y] : lit) EXPECT_LE(y, Yc - 6);
  Screen above;
  above.g.DrawEllipseClipped(raster_op::Replace, 4, 300, 10, 32, 12);
  EXPECT_TRUE(above.litPixels(60).empty());
}

struct FillCase {
  int16_t height;
  size_t rowsFilled;
};

class Fills : public ::testing::TestWithParam<FillCase> {};

// A window of one or two rows is left untouched by all three kinds of fill; from three rows it is
// filled whole, here 3 * 20 = 60 pixels.
TEST_P(Fills, NeedThreeRows) {
  for (int kind = 0; kind < 3; ++kind) {
    Screen screen;
    screen.g.SetWindow({10, 10, 20, GetParam().height});
    if (kind == 0) screen.g.FillWindow(raster_op::Replace, 5);
    // Density 4 gives every pixel the first colour, so the second one, 0, leaves no gaps in the
    // count.
    if (kind == 1) screen.g.DitherWindow(raster_op::Replace, 4, 5, 0);
    // The length is given because the string starts with a zero byte, where a plain literal would
    // end. That byte is not one of the colours, or some pixels would stay unlit.
    if (kind == 2) screen.g.PatternFillWindow(raster_op::Replace, std::string_view("\x00\x05", 2));
    EXPECT_EQ(screen.litPixels(40).size(), GetParam().rowsFilled * 20) << "fill kind " << kind;
  }
}

INSTANTIATE_TEST_SUITE_P(Drawing, Fills,
                         ::testing::Values(FillCase{1, 0}, FillCase{2, 0}, FillCase{3, 3}),
                         [](const auto& c) { return "height_" + std::to_string(c.param.height); });

// The window's last row is 20 + 5 - 1 = 24.
TEST(Drawing, FillsLeaveThePenAtTheWindowsLeftAndBottom) {
  Screen screen;
  screen.g.SetWindow({10, 20, 30, 5});
  screen.g.FillWindow(raster_op::Replace, 1);
  EXPECT_EQ(screen.g.state().penX, 10);
  EXPECT_EQ(screen.g.state().penY, 24);
}

struct DitherCase {
  int16_t density;
  uint8_t firstRow;  // colour A pixels of the byte, by bit
  uint8_t secondRow;
};

class Dither : public ::testing::TestWithParam<DitherCase> {};

// The second row is the first rotated by two bits: 88h becomes 22h, 99h becomes 66h. The window
// has three rows because fewer would not be filled.
TEST_P(Dither, DensitiesPickTheirPatternRotatedTwoPixelsPerRow) {
  Screen screen;
  screen.g.SetWindow({0, 0, 16, 3});
  screen.g.DitherWindow(raster_op::Replace, GetParam().density, 1, 2);
  for (int row = 0; row < 2; ++row) {
    for (int x = 0; x < 16; ++x) {
      const uint8_t pattern = row == 0 ? GetParam().firstRow : GetParam().secondRow;
      // Bit 7 is the leftmost pixel, so 88h puts the first colour at x = 0 and 4 of each byte.
      const bool a = (pattern >> (7 - x % 8)) & 1;
      EXPECT_EQ(screen.pixel(x, row), a ? 1 : 2)
          << "density " << GetParam().density << " row " << row << " x " << x;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Drawing, Dither,
                         ::testing::Values(DitherCase{0, 0x00, 0x00}, DitherCase{1, 0x88, 0x22},
                                           DitherCase{2, 0x99, 0x66}, DitherCase{3, 0xEE, 0xBB},
                                           DitherCase{4, 0xFF, 0xFF}),
                         [](const auto& c) {
                           return "density_" + std::to_string(c.param.density);
                         });

// These are the nearest values on either side of the valid densities, 0 to 4.
TEST(Drawing, DitherOutsideTheTableDrawsNothing) {
  for (const int16_t density : {5, -1}) {
    Screen screen;
    screen.g.DitherWindow(raster_op::Replace, density, 1, 2);
    EXPECT_TRUE(screen.litPixels(10).empty()) << density;
  }
}

// The window covers x = 3 to 12. Counted from its left edge, 88h would light x = 3 with colour 1;
// counted from the byte, x = 3 is bit 4, which is clear, and gets colour 2. The pixels at 2 and 13
// show that the partly covered bytes keep what lies outside.
TEST(Drawing, DitherIsTiedToByteColumnsNotToTheWindow) {
  Screen screen;
  screen.g.SetWindow({3, 0, 10, 3});
  screen.g.DitherWindow(raster_op::Replace, 1, 1, 2);
  EXPECT_EQ(screen.pixel(2, 0), 0);
  EXPECT_EQ(screen.pixel(3, 0), 2);
  EXPECT_EQ(screen.pixel(4, 0), 1) << "bit 3 of 88h";
  EXPECT_EQ(screen.pixel(8, 0), 1);
  EXPECT_EQ(screen.pixel(13, 0), 0);
}

// The colours repeat every three pixels, so the pattern's first byte is not one of them. Row 0
// starts at x = 2 with 1, 2, 3 and row 1 with 2, 3, 1. The phase comes from x itself, not from the
// distance to the window's edge.
TEST(Drawing, PatternFillAnchorsColoursToXAndSkewsEachRow) {
  Screen screen;
  screen.g.SetWindow({2, 0, 6, 3});
  screen.g.PatternFillWindow(raster_op::Replace, "\x01\x01\x02\x03");
  for (int row = 0; row < 3; ++row) {
    for (int x = 2; x < 8; ++x)
      EXPECT_EQ(screen.pixel(x, row), 1 + (x + row + 1) % 3) << row << "," << x;
  }
}

// A window partly off the screen comes back as it was set, not clipped.
TEST(Drawing, SetWindowThenGetWindowReturnsTheRecord) {
  Screen screen;
  for (const WindowRect rect :
       {WindowRect{0, 0, 640, 480}, WindowRect{-5, 7, 1, 300}, WindowRect{440, 5, 190, 18}}) {
    screen.g.SetWindow(rect);
    WindowRect back;
    screen.g.GetWindow(back);
    EXPECT_EQ(back.x, rect.x);
    EXPECT_EQ(back.y, rect.y);
    EXPECT_EQ(back.width, rect.width);
    EXPECT_EQ(back.height, rect.height);
  }
  // The stored right and bottom edges are inclusive: 440 + 190 - 1 = 629 and 5 + 18 - 1 = 22.
  EXPECT_EQ(screen.g.state().windowX2, 629);
  EXPECT_EQ(screen.g.state().windowY2, 22);
}

}  // namespace
}  // namespace graphics
