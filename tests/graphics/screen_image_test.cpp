/*
 * Saves rectangles of the screen to machine memory, restores them elsewhere or under XOR, and
 * compares headers, stored bytes and pixels. An image is a six-byte header (rows as a word, bytes
 * per row as a word, last-byte mask, plane set) followed by the rows of one plane after another,
 * the highest plane first. Rows are stored shifted so that x1 is the top bit of the first byte,
 * which is why a restore can go to any column. Both corners given to SaveImage are part of the
 * image.
 */
#include "graphics/screen_image.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics_fixture.h"
#include "platform/firmware/dos.h"
#include "platform/hardware/vga_adapter.h"

namespace graphics {
namespace {

using testing::Screen;

constexpr platform::FarPtr Buffer{0, 0x5000};

// The far pointer is advanced byte by byte through the header, in the order in which ImageHeader
// declares its fields.
ImageHeader headerAt(platform::Machine& machine, platform::FarPtr at) {
  const auto& m = machine.memory();
  return {m.read16(at), m.read16(at + 2), m.read8(at + 4), m.read8(at + 5)};
}

struct HeaderCase {
  int16_t x1, x2;
  uint16_t bytesPerRow;
  uint8_t mask;
};

class Headers : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(Headers, GiveRowsBytesAndTheLastByteMask) {
  Screen screen;
  EXPECT_EQ(screen.g.SaveImage(0x0F, GetParam().x1, 7, GetParam().x2, 10, Buffer), -1);
  const ImageHeader header = headerAt(screen.machine, Buffer);
  EXPECT_EQ(header.rows, 4);
  EXPECT_EQ(header.bytesPerRow, GetParam().bytesPerRow);
  EXPECT_EQ(header.lastByteMask, GetParam().mask);
  EXPECT_EQ(header.planeSet, 0x0F);
  EXPECT_EQ(screen.g.state().penX, GetParam().x1);
  EXPECT_EQ(screen.g.state().penY, 7);
}

// The byte count depends on the width alone, not on where the columns lie on screen. Columns 5 to
// 14 are 10 pixels, so 2 bytes with 2 pixels in the last, mask 0xC0. Columns 3 to 10 touch two
// screen bytes but are 8 pixels, so 1 byte and mask 0xFF.
INSTANTIATE_TEST_SUITE_P(ScreenImage, Headers,
                         ::testing::Values(HeaderCase{0, 9, 2, 0xC0}, HeaderCase{5, 14, 2, 0xC0},
                                           HeaderCase{0, 7, 1, 0xFF}, HeaderCase{3, 10, 1, 0xFF},
                                           HeaderCase{0, 0, 1, 0x80}),
                         [](const auto& c) {
                           return "columns_" + std::to_string(c.param.x1) + "_to_" +
                                  std::to_string(c.param.x2);
                         });

TEST(ScreenImage, NoPlaneAskedForWritesNothing) {
  Screen screen;
  screen.machine.memory().write32(Buffer, 0xDEADBEEF);
  // 16 has none of bits 0 to 3 set, so no plane is chosen. The call returns 0 and leaves even the
  // header bytes alone.
  EXPECT_EQ(screen.g.SaveImage(16, 0, 0, 9, 9, Buffer), 0);
  EXPECT_EQ(screen.machine.memory().read32(Buffer), 0xDEADBEEFu);
}

TEST(ScreenImage, ADamagedHeaderOfNoBytesPerRowDrawsNothing) {
  Screen screen;
  platform::Memory& memory = screen.machine.memory();
  memory.write16(Buffer, 2);      // rows
  memory.write16(Buffer + 2, 0);  // bytes per row
  memory.write8(Buffer + 4, 0);   // last-byte mask
  memory.write8(Buffer + 5, 0x0F);
  screen.g.RestoreImage(0, 3, 0, Buffer);
  EXPECT_TRUE(screen.litPixels(4).empty());
}

TEST(ScreenImage, StoredRowsStartWithThePixelAtX1) {
  Screen screen;
  screen.setPixel(3, 0, 1);
  screen.setPixel(12, 0, 1);
  screen.setPixel(13, 0, 1);  // beyond x2
  // Column 3 becomes the top bit of the first byte. Column 12 is the tenth pixel, so it lands in
  // the second byte as 0x40; column 13 would add 0x20 there if the last-byte mask were not
  // applied.
  screen.g.SaveImage(1, 3, 0, 12, 0, Buffer);
  EXPECT_EQ(screen.machine.memory().read8(Buffer + 6), 0x80);
  EXPECT_EQ(screen.machine.memory().read8(Buffer + 7), 0x40)
      << "x2 kept, the pixel after it cleared";
}

TEST(ScreenImage, RestoringAtAnotherXMovesThePicture) {
  // Targets 0 and 8 sit on a byte boundary, 5 and 13 five columns into a byte, so both the aligned
  // and the shifted path run, in the first and in the second byte of a row.
  for (const int16_t target : {0, 5, 8, 13}) {
    Screen screen;
    screen.scribble();
    std::array<std::array<uint8_t, 21>, 6> original{};
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 21; ++x) original[y][x] = screen.pixel(3 + x, 40 + y);
    }
    screen.g.SaveImage(15, 3, 40, 23, 45, Buffer);
    // Copied after the save and before the restore, so the pixels around the target can be checked
    // as well as those inside it.
    const platform::VgaPlanes before = screen.planes();
    screen.g.RestoreImage(raster_op::Replace, target, 200, Buffer);
    for (int y = 195; y < 211; ++y) {
      for (int x = 0; x < 60; ++x) {
        const bool inside = x >= target && x < target + 21 && y >= 200 && y < 206;
        const uint8_t old = before.pixel(static_cast<uint16_t>(y * 80 + x / 8), 7 - x % 8);
        ASSERT_EQ(screen.pixel(x, y), inside ? original[y - 200][x - target] : old)
            << target << ": " << x << "," << y;
      }
    }
    EXPECT_EQ(screen.g.state().penX, target);
    EXPECT_EQ(screen.adapter().sequencer().mapMask(), 0x0F);
  }
}

TEST(ScreenImage, XorRestoreOntoItsOwnAreaClearsItAndNothingElse) {
  Screen screen;
  screen.scribble();
  screen.g.SaveImage(15, 5, 10, 30, 20, Buffer);
  screen.g.RestoreImage(raster_op::Xor, 5, 10, Buffer);
  for (int y = 8; y < 23; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 5 && x <= 30 && y >= 10 && y <= 20;
      if (inside) {
        ASSERT_EQ(screen.pixel(x, y), 0) << x << "," << y;
      }
    }
  }
  // scribble starts from a fixed seed, so a second screen holds the same picture as the first had
  // before the XOR.
  Screen reference;
  reference.scribble();
  EXPECT_EQ(screen.pixel(4, 10), reference.pixel(4, 10));
  EXPECT_EQ(screen.pixel(31, 20), reference.pixel(31, 20));
  EXPECT_EQ(screen.pixel(5, 21), reference.pixel(5, 21));
}

TEST(ScreenImage, APlaneSetOf5RestoresPlanes2And0Only) {
  Screen screen;
  screen.g.SetWindow({0, 0, 16, 4});
  screen.g.FillWindow(raster_op::Replace, 15);
  screen.g.SaveImage(15, 0, 0, 15, 3, Buffer);
  // Only the header changes: the data still holds four planes, but 5 names planes 2 and 0. The
  // restore takes the stored planes in sequence, so those two receive the first two blocks. With
  // all bits set, colour 10 plus planes 2 and 0 (value 5) makes 15.
  screen.machine.memory().write8(Buffer + 5, 5);
  screen.g.SetWindow({0, 100, 16, 4});
  screen.g.FillWindow(raster_op::Replace, 10);  // planes 3 and 1
  screen.g.RestoreImage(raster_op::Replace, 0, 100, Buffer);
  EXPECT_EQ(screen.pixel(0, 100), 15)
      << "planes 2 and 0 from the image (the first two stored, those of 3 and 2)";
  Screen clear;
  clear.g.SaveImage(15, 0, 0, 15, 3, Buffer);  // an all-zero image of four planes
  clear.machine.memory().write8(Buffer + 5, 5);
  clear.g.SetWindow({0, 100, 16, 4});
  clear.g.FillWindow(raster_op::Replace, 15);
  // Zeros now go into planes 2 and 0, so 15 loses 5 and becomes 10.
  clear.g.RestoreImage(raster_op::Replace, 0, 100, Buffer);
  EXPECT_EQ(clear.pixel(7, 101), 10) << "planes 3 and 1 keep their pixels";
}

TEST(ScreenImage, AFullScreenImageLargerThan64KRoundTrips) {
  Screen screen;
  screen.scribble();
  // The image takes 6 + 4 * 38400 = 153606 bytes, rounded up to 9601 paragraphs of 16. It spans
  // more than one 64K segment, so both calls must carry the address past an offset overflow.
  const uint16_t segment = screen.machine.dos().allocate((6 + 4 * 480 * 80 + 15) / 16);
  ASSERT_NE(segment, 0);
  const auto before = screen.planes().words;
  EXPECT_EQ(screen.g.SaveImage(15, 0, 0, 639, 479, {0, segment}), -1);
  screen.planes().clear();
  screen.g.RestoreImage(raster_op::Replace, 0, 0, {0, segment});
  for (int i = 0; i < 480 * 80; ++i) ASSERT_EQ(screen.planes().words[i], before[i]) << i;
}

}  // namespace
}  // namespace graphics
