/*
 * Checks the window's picture arithmetic on plain values, with no window opened. The layout tests
 * cover the whole-number window scale, the 4:3 rectangle a mode is placed in, and the conversion
 * of pointer positions between mode pixels and output points. The scaler tests compare two
 * pictures, take the bands that differ and stretch them into an output buffer, where redrawing
 * just those bands must equal redrawing everything. The arrow is drawn into the RGB picture before
 * scaling, so it passes through the same comparison.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/host/window/mouse_arrow.h"
#include "platform/host/window/picture_scaler.h"
#include "platform/host/window/window_layout.h"

namespace platform::host {
namespace {

constexpr Size Ega{640, 350};
constexpr Size Vga{640, 480};

TEST(WindowLayout, ShrinksTheWindowScaleToFitTheDisplay) {
  // The request is lowered until the 4:3 picture fits: 3 on 1920 x 1040 would need 1440 rows, so 2
  // with 960 rows is chosen. The result stays at 1 or above, even for a request of 0 or a display
  // smaller than 640 x 480.
  const struct {
    int requested;
    Size picture;
    Size display;
    int expected;
  } cases[] = {
      {2, Vga, {1920, 1040}, 2}, {2, Ega, {1920, 1040}, 2}, {2, Vga, {1366, 728}, 1},
      {3, Vga, {1920, 1040}, 2}, {4, Vga, {3840, 2100}, 4}, {2, Vga, {600, 400}, 1},
      {0, Vga, {1920, 1040}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windowScale(c.requested, c.picture, c.display), c.expected)
        << c.requested << " on " << c.display.width << "x" << c.display.height;
  }
}

TEST(WindowLayout, ShowsEveryModeFourByThreeCentred) {
  EXPECT_EQ(pictureRect(Ega, {1280, 960}), (Rect{0, 0, 1280, 960}));
  EXPECT_EQ(pictureRect(Vga, {640, 480}), (Rect{0, 0, 640, 480}));
  // Scale 2 gives 1280 x 960, and half of what is left over becomes the border: (1920 - 1280) / 2
  // = 320 and (1080 - 960) / 2 = 60. The mode's own row count does not matter.
  EXPECT_EQ(pictureRect(Ega, {1920, 1080}), (Rect{320, 60, 1280, 960}));
  EXPECT_EQ(pictureRect({320, 200}, {1920, 1080}), (Rect{320, 60, 1280, 960}));
  // The same centring with a picture larger than the output gives negative corners: (600 - 640) /
  // 2 = -20 and (400 - 480) / 2 = -40.
  EXPECT_EQ(pictureRect(Vga, {600, 400}), (Rect{-20, -40, 640, 480})) << "never below scale 1";
}

TEST(WindowLayout, PointerPositionsRoundTripThroughTheWindow) {
  for (const Size picture : {Ega, Vga}) {
    for (const Rect placed :
         {Rect{0, 0, 1280, 960}, Rect{320, 60, 1280, 960}, Rect{0, 0, 640, 480}}) {
      // Every row is tried because 350 rows stretch unevenly, so rounding could land on a
      // neighbour; columns are only sampled, 37 apart.
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; x += 37) {
          ASSERT_EQ(modePixelAt(placed, picture, outputPointOf(placed, picture, {x, y})),
                    (Point{x, y}))
              << x << "," << y << " in " << picture.height << " rows at " << placed.x;
        }
      }
    }
  }
  const Rect placed{320, 60, 1280, 960};
  EXPECT_EQ(modePixelAt(placed, Ega, {0, 0}), (Point{0, 0})) << "the border clamps to the picture";
  // The picture ends at 320 + 1280 = 1600 across and 60 + 960 = 1020 down, so this point lies past
  // both edges and clamps to the last pixel.
  EXPECT_EQ(modePixelAt(placed, Ega, {1900, 1070}), (Point{639, 349}));
}

RgbPicture filled(Size size, uint32_t colour) {
  // Three bytes a pixel; the cast makes the multiplication run in size_t.
  RgbPicture picture{size, std::vector<uint8_t>(static_cast<size_t>(size.width) * size.height * 3)};
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) picture.setPixel(x, y, colour);
  }
  return picture;
}

void setPixel(RgbPicture& picture, int x, int y, uint32_t colour) {
  picture.setPixel(x, y, colour);
}

TEST(WindowPictureScaler, FindsTheChangedBands) {
  const RgbPicture before = filled(Ega, 0);
  RgbPicture after = before;
  EXPECT_TRUE(changedBands(before, after).empty());

  setPixel(after, 10, 20, 1);
  setPixel(after, 30, 22, 1);    // a few rows further: joined into the same band
  setPixel(after, 600, 300, 1);  // far away: a band of its own
  // The first band spans both nearby pixels: columns 10 to 30 are 21 wide, rows 20 to 22 are 3
  // high.
  EXPECT_EQ(changedBands(before, after), (std::vector<Rect>{{10, 20, 21, 3}, {600, 300, 1, 1}}));
}

TEST(WindowPictureScaler, StretchesRowsByTheShareTheyCover) {
  // Two rows shown as three: the middle output row lies half on each source row.
  RgbPicture picture = filled({4, 2}, 0xFFFFFF);
  for (int x = 0; x < 4; ++x) setPixel(picture, x, 1, 0x000000);
  const Rect placed{0, 0, 4, 3};
  // The filler colour occurs in neither source row, so an output pixel left unwritten would show
  // up.
  std::vector<uint32_t> output(12, 0x123456);
  const Rect written = scaleBand(picture, {0, 0, 4, 2}, placed, output, 4);
  EXPECT_EQ(written, (Rect{0, 0, 4, 3}));
  // Each output row covers two thirds of a source row. The middle one takes a third from white and
  // a third from black, equal shares, which gives 127.5, rounded to 0x80.
  const uint32_t expectedRows[3] = {0xFFFFFF, 0x808080, 0x000000};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(output[static_cast<size_t>(y) * 4 + x], expectedRows[y]) << x << "," << y;
  }
}

TEST(WindowPictureScaler, RedrawingTheChangedBandsGivesTheWholePicture) {
  // A fixed seed gives the same pictures on every run, so a failure can be repeated.
  std::mt19937 random(8);
  for (const Size picture : {Ega, Vga}) {
    const Rect placed = pictureRect(picture, {1280, 960});
    RgbPicture before = filled(picture, 0);
    for (uint8_t& byte : before.rgb) byte = static_cast<uint8_t>(random());
    RgbPicture after = before;
    for (int change = 0; change < 40; ++change) {
      setPixel(after, static_cast<int>(random() % picture.width),
               static_cast<int>(random() % picture.height), random() & 0xFFFFFF);
    }
    // With its tip five rows above the bottom, the arrow is also cut off by the edge.
    drawMouseArrow(after, {632, picture.height - 5});

    std::vector<uint32_t> updated(static_cast<size_t>(placed.width) * placed.height);
    const Rect all{0, 0, picture.width, picture.height};
    scaleBand(before, all, {0, 0, placed.width, placed.height}, updated, placed.width);
    // An output row at a band's edge can mix a changed source row with an unchanged neighbour. It
    // has to be redrawn from both, or the result would differ from the full redraw below.
    for (const Rect& band : changedBands(before, after)) {
      scaleBand(after, band, {0, 0, placed.width, placed.height}, updated, placed.width);
    }
    std::vector<uint32_t> whole(updated.size());
    scaleBand(after, all, {0, 0, placed.width, placed.height}, whole, placed.width);
    EXPECT_TRUE(updated == whole) << picture.height << " rows";
  }
}

TEST(WindowMouseArrow, DrawsItsTipOnThePositionAndClipsAtTheEdges) {
  RgbPicture picture = filled(Vga, 0x0000AA);
  drawMouseArrow(picture, {100, 200});
  EXPECT_EQ(picture.pixel(100, 200), 0x000000u) << "outline at the tip";
  EXPECT_EQ(picture.pixel(102, 205), 0xFFFFFFu) << "filled inside";
  EXPECT_EQ(picture.pixel(101, 200), 0x0000AAu) << "transparent beside the tip";
  EXPECT_EQ(picture.pixel(100, 199), 0x0000AAu) << "nothing above the tip";

  RgbPicture corner = filled(Vga, 0x0000AA);
  drawMouseArrow(corner, {639, 479});
  EXPECT_EQ(corner.pixel(639, 479), 0x000000u);
  // The buffer keeps its size: the parts of the arrow beyond the corner are dropped.
  EXPECT_EQ(corner.rgb.size(), 640u * 480u * 3u);
}

}  // namespace
}  // namespace platform::host
