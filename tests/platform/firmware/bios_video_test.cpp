/*
 * Calls the emulated machine's video BIOS through its interrupt with raw register values, then
 * checks what the call leaves behind: BIOS data area fields, adapter registers, plane memory, the
 * size of the rendered picture and the answers in the returned registers. The two parameterised
 * suites repeat one body for several adapter kinds and modes. Each test builds its own machines,
 * so no mode or plane content carries over between tests, and within a test the mode must be set
 * before anything that depends on it is read.
 */
#include "platform/firmware/bios_video.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/firmware/bios_data_area.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/firmware/vga_rom_fonts.h"
#include "platform/hardware/rgb_frame.h"
#include "platform/hardware/vga_adapter.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "tests/support/case_names.h"

namespace platform {
namespace {

// AH selects the function and AL its argument, so 0x0F00 asks for the current mode while a bare
// mode number such as 0x12 leaves AH zero, which is the mode set. The registers come back by value
// as the service left them.
Registers call(Machine& machine, uint16_t ax, uint16_t bx = 0) {
  Registers registers;
  registers.ax = ax;
  registers.bx = bx;
  machine.interrupt(BiosVideo::Vector, registers);
  return registers;
}

MachineConfig with(AdapterKind kind) {
  MachineConfig config;
  config.adapter = kind;
  return config;
}

// The last row number and the character height must agree with the picture: mode 12h has 480 / 16
// = 30 rows, stored as 29, and mode 10h has 350 / 14 = 25, stored as 24.
struct ModeCase {
  AdapterKind kind;
  uint8_t mode;
  uint16_t pageSize;
  uint8_t rowsMinusOne;
  uint16_t characterHeight;
  int width, height;
  FarPtr font;
};

class ModeSet : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeSet, SetsTheBiosFieldsTheRegistersAndTheFontVector) {
  const ModeCase& c = GetParam();
  auto owned = std::make_unique<Machine>(with(c.kind));
  Machine& machine = *owned;
  call(machine, c.mode);
  const Memory& m = machine.memory();
  EXPECT_EQ(m.read8(bda::at(bda::VideoMode)), c.mode);
  EXPECT_EQ(m.read16(bda::at(bda::ScreenColumns)), 80);
  EXPECT_EQ(m.read16(bda::at(bda::PageSize)), c.pageSize);
  EXPECT_EQ(m.read16(bda::at(bda::CrtcBase)), 0x3D4);
  EXPECT_EQ(m.read8(bda::at(bda::ScreenRows)), c.rowsMinusOne);
  EXPECT_EQ(m.read16(bda::at(bda::CharacterHeight)), c.characterHeight);
  // Vector 43h holds a pointer to glyph data, not to a handler, so it is compared with a font
  // address.
  EXPECT_EQ(machine.interrupts().vector(0x43), c.font);
  VgaAdapter& adapter = *machine.adapter();
  // The register counts in units of two addresses: 40 gives the 80 per row that 80 columns need.
  EXPECT_EQ(adapter.crtc().reg(0x13), 40) << "Offset";
  // Text mode uses odd/even addressing, with characters in plane 0 and attributes in plane 1. That
  // is why mode 3 expects 0x10 here and a map mask of 3, where graphics modes enable all four
  // planes.
  EXPECT_EQ(adapter.graphicsController().reg(5), c.mode == 3 ? 0x10 : 0x00) << "Mode";
  EXPECT_EQ(adapter.graphicsController().reg(8), 0xFF) << "Bit Mask";
  EXPECT_EQ(adapter.sequencer().mapMask(), c.mode == 3 ? 0x03 : 0x0F);
  EXPECT_TRUE(adapter.attributeController().pictureShown());
  const RgbFrame frame = adapter.render();
  EXPECT_EQ(frame.width, c.width);
  EXPECT_EQ(frame.height, c.height);
  EXPECT_EQ(call(machine, 0x0F00).al(), c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    BiosVideo, ModeSet,
    ::testing::Values(
        ModeCase{AdapterKind::Vga, 0x12, 0xA000, 29, 16, 640, 480, video_rom::Font8x16},
        ModeCase{AdapterKind::Vga, 0x10, 0x8000, 24, 14, 640, 350, video_rom::Font8x14},
        ModeCase{AdapterKind::Vga, 0x03, 0x1000, 24, 16, 640, 400, video_rom::Font8x16},
        ModeCase{AdapterKind::Ega, 0x10, 0x8000, 24, 14, 640, 350, video_rom::Font8x14},
        ModeCase{AdapterKind::Ega, 0x03, 0x1000, 24, 14, 640, 350, video_rom::Font8x14}),
    [](const auto& c) {
      // The adapter is part of the name because modes 10h and 3 occur for both kinds, and test
      // names within a suite must be unique.
      return test_support::adapterName(c.param.kind) + "_" + test_support::modeName(c.param.mode);
    });

TEST(BiosVideo, ModeSetClearsThePlanesUnlessBit7IsSet) {
  auto owned = std::make_unique<Machine>();
  Machine& machine = *owned;
  call(machine, 0x12);
  // Stored straight into plane 2, so the map mask and write mode have no say in what the later
  // reads find.
  machine.adapter()->planes().setByte(2, 100, 0x5A);
  call(machine, 0x92);
  EXPECT_EQ(machine.adapter()->planes().byte(2, 100), 0x5A);
  EXPECT_EQ(call(machine, 0x0F00).al(), 0x92) << "get mode reports the kept memory in bit 7";
  call(machine, 0x12);
  EXPECT_EQ(machine.adapter()->planes().byte(2, 100), 0x00);
}

// A refused mode set shows as an unchanged mode: 3, the one in force before the call.
TEST(BiosVideo, AnEgaRefusesTheVgaModeAndNoAdapterRefusesGraphics) {
  auto ega = std::make_unique<Machine>(with(AdapterKind::Ega));
  call(*ega, 0x12);
  EXPECT_EQ(call(*ega, 0x0F00).al(), 0x03);
  auto none = std::make_unique<Machine>(with(AdapterKind::None));
  call(*none, 0x10);
  EXPECT_EQ(call(*none, 0x0F00).al(), 0x03);
}

struct AnswerCase {
  AdapterKind kind;
  bool egaInformation;
  bool displayCombination;
};

class Services : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Services, AnswerAsTheAdapterKind) {
  auto owned = std::make_unique<Machine>(with(GetParam().kind));
  Machine& machine = *owned;
  // BL goes in as 10h and an answering BIOS replaces it with the memory size, so finding 10h again
  // means that nobody answered.
  const Registers ega = call(machine, 0x1200, 0x0010);
  EXPECT_EQ(ega.bl() != 0x10, GetParam().egaInformation);
  // A BIOS that knows this function confirms it by returning 1Ah in AL; BL then holds the display
  // code, 8 for a VGA with a colour monitor.
  const Registers dcc = call(machine, 0x1A00);
  EXPECT_EQ(dcc.al() == 0x1A, GetParam().displayCombination);
  if (GetParam().displayCombination) {
    EXPECT_EQ(dcc.bl(), 0x08);
  }
}

INSTANTIATE_TEST_SUITE_P(BiosVideo, Services,
                         ::testing::Values(AnswerCase{AdapterKind::Vga, true, true},
                                           AnswerCase{AdapterKind::Ega, true, false},
                                           AnswerCase{AdapterKind::None, false, false}),
                         [](const auto& c) { return test_support::adapterName(c.param.kind); });

TEST(BiosVideo, FontInformationPointsAtTheRomFonts) {
  auto owned = std::make_unique<Machine>();
  Machine& machine = *owned;
  call(machine, 0x12);
  for (const auto& [selector, font, height, glyphs] :
       {std::tuple{2, video_rom::Font8x14, 14, std::span<const uint8_t>(RomFont8x14)},
        std::tuple{6, video_rom::Font8x16, 16, std::span<const uint8_t>(RomFont8x16)}}) {
    // The font selector belongs in BH. It decides only the pointer in ES:BP: asking for the
    // 14-line font still reports a height of 16 in CX, since that describes mode 12h.
    const Registers r = call(machine, 0x1130, static_cast<uint16_t>(selector << 8));
    EXPECT_EQ((FarPtr{r.bp, r.es}), font);
    EXPECT_GE(r.es, 0xC000) << "in the adapter's ROM";
    EXPECT_EQ(r.cx, 16) << "the current character height";
    EXPECT_EQ(r.dx & 0xFF, 29);
    // 'A' as the ROM holds it
    for (int row = 0; row < height; ++row) {
      // Glyphs lie one after another, one byte per row, so 'A' (65) starts at byte 65 * 14 = 910
      // of the 14-line font.
      EXPECT_EQ(machine.memory().read8(font + static_cast<uint16_t>('A' * height + row)),
                glyphs['A' * height + row]);
    }
  }
  auto ega = std::make_unique<Machine>(with(AdapterKind::Ega));
  const Registers r = call(*ega, 0x1130, 0x0600);
  EXPECT_EQ(r.es, 0) << "an EGA has no 8 x 16 set";
}

// Character 219 is the full block and 220 the lower half block, whose upper 8 of 16 rows are
// blank.
TEST(BiosVideo, RomFontsHoldTheConventionalBlocks) {
  for (int row = 0; row < 14; ++row) EXPECT_EQ(RomFont8x14[219 * 14 + row], 0xFF);
  for (int row = 0; row < 16; ++row) EXPECT_EQ(RomFont8x16[219 * 16 + row], 0xFF);
  for (int row = 0; row < 16; ++row)
    EXPECT_EQ(RomFont8x16[220 * 16 + row], row >= 8 ? 0xFF : 0x00) << row;
}

}  // namespace
}  // namespace platform
