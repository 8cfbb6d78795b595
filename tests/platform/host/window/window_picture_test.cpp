/*
 * Checks the way a picture takes from video memory to the window: where it is placed, how it is
 * scaled, how the arrow is drawn on it and which parts are redrawn after a change. The layout,
 * scaler and arrow tests use small made-up pictures with results worked out by hand. The tracker
 * tests run a machine in a graphics mode, change its planes or registers, and compare the
 * tracker's picture with a full render by the adapter. The last test joins tracker and scaler,
 * because redrawing the changed bands must give the same pixels as scaling the whole picture.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <random>

#include "platform/hardware/vga_adapter.h"
#include "platform/host/window/mouse_arrow.h"
#include "platform/host/window/picture_scaler.h"
#include "platform/host/window/picture_tracker.h"
#include "platform/host/window/window_layout.h"
#include "platform/machine.h"
#include "platform/registers.h"

namespace platform {
// A rectangle in a failure reads as its place and size.
inline void PrintTo(const PixelRect& rect, std::ostream* out) {
  *out << "{" << rect.x << ", " << rect.y << ", " << rect.width << " x " << rect.height << "}";
}
}  // namespace platform

namespace platform::host {
namespace {

// Both modes are shown 4:3, so the 350 rows of this one are stretched to the height of 480 and its
// pixels are not square.
constexpr Size Ega{640, 350};
constexpr Size Vga{640, 480};

TEST(WindowLayout, ShrinksTheWindowToFitTheDisplayAndBelowScaleOneShowsItWhole) {
  // From scale 1 up the scale is a whole number, lowered until the window fits: 3 on 1920x1040
  // would need 1440 rows, so it becomes 2 with 960. Below 1 it is a fraction: a height of 400
  // gives 400 / 480, and 640 times that is 533 columns.
  const struct {
    int requested;
    Size picture;
    Size display;
    double scale;
    Size window;
  } cases[] = {
      {2, Vga, {1920, 1040}, 2, {1280, 960}},
      {2, Ega, {1920, 1040}, 2, {1280, 960}},
      {2, Vga, {1366, 728}, 1, {640, 480}},
      {3, Vga, {1920, 1040}, 2, {1280, 960}},
      {3, Vga, {1600, 1200}, 2, {1280, 960}},
      {4, Vga, {3840, 2100}, 4, {2560, 1920}},
      {2, Vga, {800, 600}, 1, {640, 480}},
      {0, Vga, {1920, 1040}, 1, {640, 480}},
      // Smaller than the picture: the largest 4:3 window that fits, whichever side limits it.
      {2, Vga, {640, 400}, 400.0 / 480, {533, 400}},
      {1, Ega, {600, 500}, 600.0 / 640, {600, 450}},
  };
  for (const auto& c : cases) {
    const WindowScale chosen = windowScale(c.requested, c.picture, c.display);
    // The tolerance accepts a scale computed from the rounded window as well: 533 / 640 is 0.8328,
    // against 400 / 480 = 0.8333.
    EXPECT_NEAR(chosen.scale, c.scale, 0.002)
        << c.requested << " on " << c.display.width << "x" << c.display.height;
    EXPECT_EQ(chosen.window, c.window)
        << c.requested << " on " << c.display.width << "x" << c.display.height;
    // A request of 0 counts as 1, so getting scale 1 for it is not reported as shrinking.
    EXPECT_EQ(chosen.shrunk, chosen.scale < std::max(c.requested, 1));
  }
}

// Where scale 1 fits, the picture takes a whole multiple of 640x480 and leaves a border: 1920x1080
// has room for 1280x960, which leaves (1920 - 1280) / 2 = 320 at the left and 60 above. A window
// too small for that gets the largest 4:3 picture instead, and an odd border is rounded down: (600
// - 533) / 2 gives 33.
TEST(WindowLayout, ShowsEveryModeFourByThreeCentred) {
  EXPECT_EQ(pictureRect(Ega, {1280, 960}), (Rect{0, 0, 1280, 960}));
  EXPECT_EQ(pictureRect(Vga, {640, 480}), (Rect{0, 0, 640, 480}));
  EXPECT_EQ(pictureRect(Ega, {1920, 1080}), (Rect{320, 60, 1280, 960}));
  EXPECT_EQ(pictureRect({320, 200}, {1920, 1080}), (Rect{320, 60, 1280, 960}));
  EXPECT_EQ(pictureRect(Vga, {600, 400}), (Rect{33, 0, 533, 400})) << "smaller, never cropped";
  EXPECT_EQ(pictureRect(Vga, {500, 480}), (Rect{0, 52, 500, 375}));
}

TEST(WindowLayout, PointerPositionsRoundTripThroughTheWindow) {
  for (const Size picture : {Ega, Vga}) {
    for (const Rect placed :
         {Rect{0, 0, 1280, 960}, Rect{320, 60, 1280, 960}, Rect{0, 0, 640, 480}}) {
      // Every row is tried because rows scale unevenly: 350 rows on 960 are about 2.74 output rows
      // each, so the point chosen for a row must fall inside that row's share. Columns scale by
      // exactly 1 or 2 here, so a sample of them is enough.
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
  // The picture ends at x 1599 and y 1019, so this point in the lower right border gives the last
  // pixel.
  EXPECT_EQ(modePixelAt(placed, Ega, {1900, 1070}), (Point{639, 349}));
}

bool samePicture(const RgbFrame& a, const RgbFrame& b) {
  return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

// `colour` is 0xRRGGBB and is stored as three bytes, red first, so 0x0000AA becomes 00 00 AA.
RgbFrame filled(Size size, uint32_t colour) {
  RgbFrame picture{size.width, size.height,
                   std::vector<uint8_t>(static_cast<size_t>(size.width) * size.height * 3)};
  for (size_t at = 0; at < picture.rgb.size(); at += 3) {
    picture.rgb[at] = static_cast<uint8_t>(colour >> 16);
    picture.rgb[at + 1] = static_cast<uint8_t>(colour >> 8);
    picture.rgb[at + 2] = static_cast<uint8_t>(colour);
  }
  return picture;
}

TEST(WindowPictureScaler, StretchesRowsByTheShareTheyCover) {
  // Two rows shown as three: the middle output row lies half on each source row.
  RgbFrame picture = filled({4, 2}, 0xFFFFFF);
  // Four pixels of three bytes make a row, so byte 12 starts the second row, which turns black
  // under a white first row.
  std::fill(picture.rgb.begin() + 12, picture.rgb.end(), uint8_t{0});
  const Rect placed{0, 0, 4, 3};
  // The starting value matches no expected colour, so an output pixel the scaler leaves out fails
  // the comparison.
  std::vector<uint32_t> output(12, 0x123456);
  const Rect written = scaleBand(picture, {0, 0, 4, 2}, placed, output, 4);
  EXPECT_EQ(written, (Rect{0, 0, 4, 3}));
  // Half of 255 is 127.5, which is rounded up to 0x80.
  const uint32_t expectedRows[3] = {0xFFFFFF, 0x808080, 0x000000};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(output[static_cast<size_t>(y) * 4 + x], expectedRows[y]) << x << "," << y;
  }
}

TEST(WindowPictureScaler, BelowScaleOneBlendsThePixelsEachOutputPixelCovers) {
  // Three columns and rows shown as two: each output pixel covers one and a half of them.
  RgbFrame picture = filled({3, 3}, 0x000000);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      // A checkerboard with white corners and a white centre, the same seen from each corner.
      if ((x + y) % 2 == 0) std::fill_n(&picture.rgb[(static_cast<size_t>(y) * 3 + x) * 3], 3, 255);
    }
  }
  std::vector<uint32_t> output(4, 0x123456);
  const Rect written = scaleBand(picture, {0, 0, 3, 3}, {0, 0, 2, 2}, output, 2);
  EXPECT_EQ(written, (Rect{0, 0, 2, 2}));
  // The top left covers a white corner whole, half of the two black pixels beside it and a
  // quarter of the white one diagonal to it: (1 + 0.25) / 2.25 of white.
  const uint32_t grey = 0x8E8E8E;
  // 1.25 / 2.25 of 255 is 141.7, rounded to 142 or 0x8E. By symmetry all four output pixels get
  // this value.
  for (const uint32_t pixel : output) EXPECT_EQ(pixel, grey);
}

TEST(WindowMouseArrow, DrawsItsTipOnThePositionAndClipsAtTheEdges) {
  RgbFrame picture = filled(Vga, 0x0000AA);
  drawMouseArrow(picture, {100, 200});
  EXPECT_EQ(picture.pixel(100, 200), 0x000000u) << "outline at the tip";
  EXPECT_EQ(picture.pixel(102, 205), 0xFFFFFFu) << "filled inside";
  EXPECT_EQ(picture.pixel(101, 200), 0x0000AAu) << "transparent beside the tip";
  EXPECT_EQ(picture.pixel(100, 199), 0x0000AAu) << "nothing above the tip";
  // The reported area must enclose every pixel the arrow changes. The scan goes beyond it on all
  // sides, so a pixel drawn outside shows up as a change of the background.
  const Rect area = mouseArrowArea({100, 200});
  for (int y = 190; y < 230; ++y) {
    for (int x = 90; x < 130; ++x) {
      const bool inside =
          x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
      if (!inside) {
        ASSERT_EQ(picture.pixel(x, y), 0x0000AAu) << x << "," << y << " lies outside the area";
      }
    }
  }

  RgbFrame corner = filled(Vga, 0x0000AA);
  // With the tip on the last pixel, the rest of the arrow falls outside. It must be dropped
  // without wrapping into another row or growing the buffer.
  drawMouseArrow(corner, {639, 479});
  EXPECT_EQ(corner.pixel(639, 479), 0x000000u);
  EXPECT_EQ(corner.rgb.size(), 640u * 480u * 3u);
}

// The tracker against the adapter's own full render, on a machine in a graphics mode.
class WindowPictureTracker : public ::testing::Test {
 protected:
  // The mode is a single byte, so AH is 0, the video BIOS function that sets a mode, and AL holds
  // the mode.
  void setMode(uint8_t mode) {
    Registers registers;
    registers.ax = mode;
    machine.interrupt(0x10, registers);
  }

  // Offsets cover the whole 64 KB of a plane, so part of the writes land outside the displayed
  // rows and must not disturb the picture.
  void scribble(int count) {
    VgaPlanes& planes = machine.adapter()->planes();
    for (int i = 0; i < count; ++i) {
      const auto plane = static_cast<int>(random() % 4);
      const auto offset = static_cast<uint16_t>(random() % 0x10000);
      planes.setByte(plane, offset, static_cast<uint8_t>(random()));
    }
  }

  // Scribbles over the picture and checks that redrawing the bands that changed into `placed`
  // gives what scaling the whole picture gives.
  void partialRedrawsMatchTheWholePicture(const Rect& placed);

  // The full render with the arrow drawn over it.
  RgbFrame expected(std::optional<Point> tip) {
    RgbFrame frame = machine.adapter()->render();
    if (tip) drawMouseArrow(frame, *tip);
    return frame;
  }

  // A word written to 0x3D4 puts its low byte in the CRT controller's index and its high byte in
  // the chosen register. For 80 * 17 = 0x0550 the words are 0x050C and 0x500D. The latch comes
  // last so that it takes both halves of the new address.
  void setStartAddress(uint16_t start) {
    machine.out16(0x3D4, static_cast<uint16_t>(0x0C | (start & 0xFF00)));
    machine.out16(0x3D4, static_cast<uint16_t>(0x0D | (start << 8)));
    machine.adapter()->latchDisplayStart();
  }

  void setPanning(uint8_t pixels) {
    machine.in8(0x3DA);  // the attribute controller's flip-flop to its index state
    // Port 0x3C0 takes index and data in turn, hence the read before it. Bit 0x20 of the index
    // keeps the display on while the register is set.
    machine.out8(0x3C0, 0x20 | vga_attr::HorizontalPanning);
    machine.out8(0x3C0, pixels);
  }

  Machine machine;
  PictureTracker tracker;
  // A fixed seed makes each run write the same bytes, so a failing round can be repeated.
  std::mt19937 random{8};
};

TEST_F(WindowPictureTracker, KeepsThePictureTheAdapterRenders) {
  for (const uint8_t mode : {0x12, 0x10}) {
    setMode(mode);
    const std::vector<Rect> first = tracker.update(*machine.adapter(), std::nullopt);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], (Rect{0, 0, 640, mode == 0x12 ? 480 : 350})) << "a new mode is drawn whole";
    for (int round = 0; round < 20; ++round) {
      scribble(round * 7);
      // A row is 80 bytes, so this scrolls by 17 rows. The address stays in force for the rounds
      // that follow.
      if (round == 10) setStartAddress(80 * 17);
      if (round == 12) setStartAddress(0xFFD8);  // the first row runs over the end of memory
      if (round == 15) {
        setPanning(3);
        ASSERT_EQ(machine.adapter()->attributeController().panning(), 3);
      }
      tracker.update(*machine.adapter(), std::nullopt);
      // Compared after each round because the tracker builds on its earlier picture: a change it
      // misses would stay wrong in later rounds.
      ASSERT_TRUE(samePicture(tracker.picture(), expected(std::nullopt)))
          << "mode " << int{mode} << " round " << round;
    }
  }
}

TEST_F(WindowPictureTracker, ReportsOnlyTheTilesThatChanged) {
  setMode(0x12);
  tracker.update(*machine.adapter(), std::nullopt);
  EXPECT_TRUE(tracker.update(*machine.adapter(), std::nullopt).empty()) << "nothing changed";
  VgaPlanes& planes = machine.adapter()->planes();
  // Tiles are 64 pixels or 8 bytes wide. Byte 5 of row 100 lies in the first tile, bytes 70 and 71
  // of row 101 in the one at 512. The two rows touch, so they form one run and both tiles are
  // reported for both rows.
  planes.setByte(2, 80 * 100 + 5, 0xFF);
  planes.setByte(0, 80 * 101 + 70, 0x0F);
  planes.setByte(1, 80 * 101 + 71, 0x0F);
  planes.setByte(3, 80 * 300, 0x80);
  EXPECT_EQ(tracker.update(*machine.adapter(), std::nullopt),
            (std::vector<Rect>{{0, 100, 64, 2}, {512, 100, 64, 2}, {0, 300, 64, 1}}))
      << "the tiles of both rows, for each row of the run";

  // Panned by 3, byte n shows pixels 8n - 3 to 8n + 4, and one byte more ends each row.
  setPanning(3);
  // Takes in the change made by the panning itself, so that the next update reports the writes
  // below and nothing else.
  tracker.update(*machine.adapter(), std::nullopt);
  planes.setByte(0, 80 * 10 + 8, 0xFF);
  // At the end of row 20 this byte shows from pixel 637, cut to 3 pixels. At the start of row 21
  // its tile loses the 3 pixels panned off the left, which leaves 61.
  planes.setByte(0, 80 * 21, 0xFF);  // the last of row 20, the first of row 21
  planes.setByte(0, 80 * 30 + 7, 0xFF);
  // Bytes 7 and 8 belong to neighbouring tiles, which are joined into one band of 61 + 64 = 125
  // pixels.
  planes.setByte(0, 80 * 30 + 8, 0xFF);
  EXPECT_EQ(tracker.update(*machine.adapter(), std::nullopt),
            (std::vector<Rect>{{61, 10, 64, 1}, {0, 20, 61, 2}, {637, 20, 3, 2}, {0, 30, 125, 1}}));
  EXPECT_TRUE(samePicture(tracker.picture(), expected(std::nullopt)));
}

TEST_F(WindowPictureTracker, MovesTheArrowWithoutLeavingATrail) {
  setMode(0x12);
  scribble(5000);
  tracker.update(*machine.adapter(), Point{100, 100});
  EXPECT_TRUE(samePicture(tracker.picture(), expected(Point{100, 100})));
  const std::vector<Rect> moved = tracker.update(*machine.adapter(), Point{300, 50});
  EXPECT_TRUE(samePicture(tracker.picture(), expected(Point{300, 50})));
  // The two places are far enough apart to stay separate bands, listed from the top down.
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].y, 50) << "rows under the new place";
  EXPECT_EQ(moved[1].y + moved[1].height, 100 + mouseArrowArea({}).height) << "and under the old";
  tracker.update(*machine.adapter(), std::nullopt);
  EXPECT_TRUE(samePicture(tracker.picture(), expected(std::nullopt))) << "hidden: gone";
}

TEST_F(WindowPictureTracker, PartialRedrawsMatchTheWholePictureInTheWindow) {
  setMode(0x10);
  for (const Size window : {Size{1280, 960}, Size{640, 400}}) {
    SCOPED_TRACE(window.height);
    partialRedrawsMatchTheWholePicture(pictureRect(Ega, window));
  }
}

// The test calls this twice with one tracker. On the second call the tracker already holds a
// picture and reports just the changes, so `updated` must first be filled from that picture at the
// new size.
void WindowPictureTracker::partialRedrawsMatchTheWholePicture(const Rect& placed) {
  std::vector<uint32_t> updated(static_cast<size_t>(placed.width) * placed.height);
  std::vector<uint32_t> whole(updated.size());
  // What the window showed before: the picture as the tracker holds it so far.
  const RgbFrame& before = tracker.picture();
  scaleBand(before, {0, 0, before.width, before.height}, {0, 0, placed.width, placed.height},
            updated, placed.width);
  for (int round = 0; round < 5; ++round) {
    scribble(40);
    for (const Rect& band : tracker.update(*machine.adapter(), Point{600, 340 - round})) {
      // The buffer holds the picture without its border, so just the size of `placed` counts and
      // the origin is 0, 0.
      scaleBand(tracker.picture(), band, {0, 0, placed.width, placed.height}, updated,
                placed.width);
    }
    const RgbFrame& picture = tracker.picture();
    scaleBand(picture, {0, 0, picture.width, picture.height}, {0, 0, placed.width, placed.height},
              whole, placed.width);
    // An output pixel can blend two source rows, so a band must also redraw the output pixels it
    // shares with unchanged neighbours. Otherwise the two buffers would differ along its edges.
    ASSERT_TRUE(updated == whole) << "round " << round;
  }
}

}  // namespace
}  // namespace platform::host
