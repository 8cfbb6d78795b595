/*
 * Moves the visible part of the screen and blanks it, then reads the CRTC and attribute registers,
 * the time taken and the rendered frame. SetDisplayStart splits a pixel position into a start
 * address, a preset row scan and a pixel panning value, and waits on the vertical retrace while
 * writing them. That wait needs a clock that moves, which the fixture's virtual time supplies; one
 * test replaces it with a clock that stands still.
 */
#include <gtest/gtest.h>

#include <string>

#include "graphics_fixture.h"
#include "platform/firmware/bios_data_area.h"
#include "platform/hardware/rgb_frame.h"
#include "platform/hardware/vga_adapter.h"
#include "tests/support/case_names.h"

namespace graphics {
namespace {

using testing::Screen;
namespace bda = platform::bda;

struct StartCase {
  uint8_t biosMode;  // the mode byte SetDisplayStart reads
  int16_t x, y;
  uint16_t start;
  uint8_t presetRowScan;
  uint8_t pan;
};

class DisplayStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(DisplayStart, WritesStartAddressRowScanAndPanning) {
  const StartCase& c = GetParam();
  Screen screen;
  auto& memory = screen.machine.memory();
  memory.write8(bda::at(bda::VideoMode), c.biosMode);
  // Only the BIOS mode byte says 7; the adapter itself stays in mode 0x12, so the character height
  // must be given to match.
  if (c.biosMode == 7) memory.write16(bda::at(bda::CharacterHeight), 14);
  screen.g.SetDisplayStart(c.x, c.y);
  const auto& adapter = screen.adapter();
  EXPECT_EQ(adapter.crtc().startAddress(), c.start);
  EXPECT_EQ(adapter.crtc().presetRowScan(), c.presetRowScan);
  EXPECT_EQ(adapter.attributeController().panning(), c.pan);
  EXPECT_TRUE(adapter.attributeController().pictureShown());
  EXPECT_EQ(screen.g.state().penX, c.x);
  EXPECT_EQ(screen.g.state().penY, c.y);
}

// In mode 0x12 the start is y * 80 + x / 8 and the pan x % 8: (21, 2) gives 162 and 5. In mode 7
// cells are 9 wide and a pan of 8 means no shift: x = 9 gives cell 1 with pan 8, x = 10 the same
// cell with pan 0. Row 30 is 2 cells of 14 and 2 scan lines, hence preset row scan 2.
INSTANTIATE_TEST_SUITE_P(
    Scrolling, DisplayStart,
    ::testing::Values(StartCase{0x12, 0, 130, 10400, 0, 0}, StartCase{0x12, 3, 0, 0, 0, 3},
                      StartCase{0x12, 21, 2, 162, 0, 5}, StartCase{7, 9, 0, 1, 0, 8},
                      StartCase{7, 10, 0, 1, 0, 0}, StartCase{7, 0, 30, 80, 2, 8}),
    [](const auto& c) {
      return test_support::modeName(c.param.biosMode) + "_at_" + std::to_string(c.param.x) + "_" +
             std::to_string(c.param.y);
    });

TEST(Scrolling, TheNewStartIsWrittenAfterARetraceEndsAndTheRestAsTheNextBegins) {
  Screen screen;
  screen.g.SetDisplayStart(0, 130);
  EXPECT_TRUE(screen.adapter().inputStatus1() & 0x08) << "returns as the vertical retrace begins";
  EXPECT_EQ(screen.adapter().displayedStartAddress(), 10400)
      << "the display took the new start at that retrace";
  const platform::RgbFrame frame = screen.adapter().render();
  EXPECT_EQ(frame.height, 480);
}

TEST(Scrolling, EachCallTakesBetweenOneAndTwoFrames) {
  Screen screen;
  const uint64_t frame = screen.adapter().timing().frameClocks;
  for (int row = 0; row < 3; ++row) {
    const uint64_t before = screen.machine.clock().now();
    screen.g.SetDisplayStart(0, static_cast<int16_t>(row));
    const uint64_t took = screen.machine.clock().now() - before;
    // The call waits for a retrace to end and then for the next to begin. Entered during a retrace
    // that takes about one frame, entered just after one nearly two; a tenth of a frame is allowed
    // either way.
    EXPECT_GE(took, frame * 9 / 10);
    EXPECT_LE(took, 2 * frame + frame / 10);
  }
}

TEST(Scrolling, AStillClockDoesNotHangTheRetraceWait) {
  Screen screen;
  platform::StillTime still;
  screen.machine.setMainProgramTime(&still);
  screen.g.SetDisplayStart(0, 10);
  EXPECT_EQ(screen.adapter().crtc().startAddress(), 800);
  // still is declared after screen and is destroyed first, so the machine must let go of it here.
  screen.machine.setMainProgramTime(nullptr);
}

TEST(Scrolling, BlankScreenSwitchesThePictureAndLeavesTheAttributeRegisters) {
  Screen screen;
  screen.g.SetWindow({0, 0, 640, 480});
  screen.g.FillWindow(raster_op::Replace, 14);
  const auto& attributes = screen.adapter().attributeController();
  // Registers 0 to 0x14 are copied before blanking, since switching the picture goes through the
  // same controller and must not disturb the palette.
  std::array<uint8_t, 0x15> before{};
  for (uint8_t i = 0; i < before.size(); ++i) before[i] = attributes.reg(i);

  screen.g.BlankScreen(1);
  EXPECT_FALSE(attributes.pictureShown());
  EXPECT_EQ(screen.adapter().render().pixel(100, 100), 0x000000u);
  screen.g.BlankScreen(0);
  EXPECT_TRUE(attributes.pictureShown());
  EXPECT_EQ(screen.adapter().render().pixel(100, 100), 0xFFFF55u);
  for (uint8_t i = 0; i < before.size(); ++i) EXPECT_EQ(attributes.reg(i), before[i]) << int{i};
}

}  // namespace
}  // namespace graphics
