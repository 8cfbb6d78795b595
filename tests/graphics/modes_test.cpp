/*
 * Checks how the graphics library recognises the adapter and display, and what setting a mode or a
 * logical screen leaves in the BIOS data area and the CRTC. The tests that need a machine build a
 * Screen, whose constructor sets a mode when there is an adapter, so the BIOS bytes and interrupt
 * vector a test fakes are written after that. The detection calls answer -1 for yes and 0 for no.
 * The last test checks pixel address arithmetic without a machine.
 */
#include <gtest/gtest.h>

#include "graphics_fixture.h"
#include "platform/firmware/bios_data_area.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/hardware/vga_adapter.h"
#include "platform/machine_config.h"
#include "platform/registers.h"
#include "tests/support/case_names.h"

namespace graphics {
namespace {

using platform::AdapterKind;
using testing::Screen;
namespace bda = platform::bda;

struct DetectionCase {
  AdapterKind kind;
  int16_t ega, vga, colour;
};

class Detection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, TellsTheAdapterApart) {
  Screen screen(GetParam().kind);
  EXPECT_EQ(screen.g.IsEgaActive(), GetParam().ega);
  EXPECT_EQ(screen.g.IsVgaActive(), GetParam().vga);
  EXPECT_EQ(screen.g.IsColourDisplay(), GetParam().colour);
}

// With no adapter the fixture skips the mode set, and the display still counts as colour.
INSTANTIATE_TEST_SUITE_P(Modes, Detection,
                         ::testing::Values(DetectionCase{AdapterKind::Vga, -1, -1, -1},
                                           DetectionCase{AdapterKind::Ega, -1, 0, -1},
                                           DetectionCase{AdapterKind::None, 0, 0, -1}),
                         [](const auto& c) { return test_support::adapterName(c.param.kind); });

TEST(Modes, EgaIsNotActiveWhenTheBiosSaysAnotherDisplayIs) {
  Screen screen(AdapterKind::Ega);
  // The adapter stays an EGA; this BIOS byte alone turns the answer from -1 to 0.
  screen.machine.memory().write8(bda::at(bda::EgaMiscInfo), 0x68);
  EXPECT_EQ(screen.g.IsEgaActive(), 0);
}

TEST(Modes, VgaFlagDecidesWhenTheServiceAnswersWithAnotherDisplay) {
  Screen screen(AdapterKind::Vga);
  // A display combination other than 7 or 8 with the service present: bit 0 of 0040:0089 decides.
  screen.machine.interrupts().setVector(
      0x10, screen.machine.interrupts().defineRoutine(platform::CodeArea::BiosRom,
                                                      [](platform::Registers& r) {
                                                        // AL = 0x1A on return says that the service exists,
                                                        // and BL = 2 is a display code that is neither 7 nor
                                                        // 8.
                                                        r.ax = 0x001A;
                                                        r.bx = 0x0002;
                                                      }));
  EXPECT_EQ(screen.g.IsVgaActive(), -1);
  // 0x10 has bit 0 clear, so the answer flips although the service still replies the same.
  screen.machine.memory().write8(bda::at(bda::VgaFlags), 0x10);
  EXPECT_EQ(screen.g.IsVgaActive(), 0);
}

TEST(Modes, MonochromeCrtcIsNoColourDisplay) {
  Screen screen;
  // 0x3B4 is the CRTC port of monochrome displays; colour ones use 0x3D4.
  screen.machine.memory().write16(bda::at(bda::CrtcBase), 0x3B4);
  EXPECT_EQ(screen.g.IsColourDisplay(), 0);
}

TEST(Modes, SetAndGetVideoMode) {
  Screen screen(AdapterKind::Vga, 0x10);
  EXPECT_EQ(screen.g.GetVideoMode(), 0x10);
  screen.g.SetVideoMode(0x0103);  // only the low byte counts
  EXPECT_EQ(screen.g.GetVideoMode(), 3);
}

struct LogicalScreenCase {
  int16_t mode;
  uint8_t rowsMinusOne;
  uint16_t pageSize;
};

class LogicalScreen : public ::testing::TestWithParam<LogicalScreenCase> {};

TEST_P(LogicalScreen, SetsPitchOffsetAndBiosGeometry) {
  Screen screen(AdapterKind::Vga, GetParam().mode);
  screen.g.SetWindow({10, 20, 30, 40});
  screen.g.SetLogicalScreen(640, 480);
  const auto& memory = screen.machine.memory();
  EXPECT_EQ(screen.g.state().pitch, 80);
  // Register 0x13 counts in words, so a pitch of 80 bytes is stored as 40.
  EXPECT_EQ(screen.adapter().crtc().reg(0x13), 40);
  EXPECT_EQ(memory.read8(bda::at(bda::ScreenColumns)), 80);
  EXPECT_EQ(memory.read8(bda::at(bda::ScreenRows)), GetParam().rowsMinusOne);
  EXPECT_EQ(memory.read16(bda::at(bda::PageSize)), GetParam().pageSize);
  WindowRect window;
  screen.g.GetWindow(window);
  EXPECT_EQ(window.width, 30) << "the window is not changed";
}

// Text rows are 480 divided by the character height. Mode 0x12 has 480 / 16 = 30 rows, stored as
// 29, and a page of 30 * 80 = 2400; mode 0x10 has 480 / 14 = 34 rows, stored as 33, and 34 * 80 =
// 2720.
INSTANTIATE_TEST_SUITE_P(Modes, LogicalScreen,
                         ::testing::Values(LogicalScreenCase{0x12, 29, 2400},
                                           LogicalScreenCase{0x10, 33, 2720}),
                         [](const auto& c) {
                           return test_support::modeName(static_cast<unsigned>(c.param.mode));
                         });

TEST(Modes, WiderLogicalScreenStridesTheRenderedRows) {
  Screen screen;
  screen.g.SetLogicalScreen(800, 480);
  EXPECT_EQ(screen.g.state().pitch, 100);
  EXPECT_EQ(screen.adapter().crtc().rowStride(), 100);
}

TEST(Modes, PixelAddressWrapsIn16Bits) {
  // Row 2 begins at 160 and x = 13 lies in its second byte, hence 161. 13 & 7 = 5 counts from the
  // left, so the bit number is 7 - 5 = 2.
  constexpr PixelAddress a = pixelAddress(13, 2, 80);
  static_assert(a.segment == 0xA000 && a.offset == 161 && a.bit == 2 && a.mask == 0x04);
  constexpr PixelAddress wrapped = pixelAddress(0, 820, 80);
  // 820 * 80 = 65600 does not fit in 16 bits and leaves offset 64.
  static_assert(wrapped.offset == static_cast<uint16_t>(820 * 80));
  EXPECT_EQ(pixelAddress(639, 479, 80).offset, 38399);
}

}  // namespace
}  // namespace graphics
