/*
 * Checks an emulated EGA/VGA adapter from the program's side: port writes, reads and writes in
 * segment A000 and BIOS mode sets go through a Machine, and the results are read from the
 * adapter's planes, registers and rendered frames. Register writes decide how a later memory
 * access is treated, so the tests set registers first, then read to load the latches, then write.
 * Time matters only to the retrace and start address tests, which move the machine's clock by
 * hand. The closing tests compare two machines, one fed by a combined access and one by its single
 * steps, or run a machine that has no adapter.
 */
#include "platform/hardware/vga_adapter.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "platform/hardware/vga_registers.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "platform/registers.h"
#include "tests/support/case_names.h"

namespace platform {
namespace {

// Gives each test a fresh machine already in mode 12h, so registers and latches left by one test
// cannot reach the next. The helpers go through ports and memory as a program would, except
// setPlanes and planesAt, which reach the plane store directly.
class AdapterTest : public ::testing::Test {
 protected:
  // Function 0 of interrupt 10h (AH = 0) sets the video mode in AL, here 12h: 640 by 480 in 16
  // colours. The picture tests below rely on its 80 byte rows.
  void SetUp() override {
    Registers registers;
    registers.ax = 0x0012;
    machine.interrupt(0x10, registers);
  }
  VgaAdapter& adapter() { return *machine.adapter(); }
  // One word write sets a graphics controller register: the low byte goes to the index port and
  // the high byte to the data port after it. Bit Mask is register 8, so a value of 0x3C goes out
  // as 0x3C08. It also leaves the index on that register.
  void gc(uint8_t index, uint8_t value) {
    machine.out16(vga_port::GraphicsIndex, static_cast<uint16_t>(index | value << 8));
  }
  // Chooses the planes that CPU writes may change, one bit a plane: 0x05 lets planes 0 and 2
  // through.
  void mapMask(uint8_t planes) {
    machine.out16(vga_port::SequencerIndex, static_cast<uint16_t>(vga_seq::MapMask | planes << 8));
  }
  // Not a plain query: a read in the display window also loads the latches, and some tests call it
  // for that alone. The pair is offset first, then segment.
  uint8_t read(uint16_t offset) { return machine.memory().read8({offset, 0xA000}); }
  void write(uint16_t offset, uint8_t value) { machine.memory().write8({offset, 0xA000}, value); }
  // Fills one byte in each plane without going through the Map Mask or the write mode, so a
  // starting picture does not depend on registers a test has already changed.
  void setPlanes(uint16_t offset, std::array<uint8_t, 4> bytes) {
    for (int p = 0; p < 4; ++p) adapter().planes().setByte(p, offset, bytes[p]);
  }
  std::array<uint8_t, 4> planesAt(uint16_t offset) {
    std::array<uint8_t, 4> bytes{};
    for (int p = 0; p < 4; ++p) bytes[p] = adapter().planes().byte(p, offset);
    return bytes;
  }

  // Must stay above the reference: members are initialised in the order of their declaration, and
  // the reference is bound by dereferencing this pointer.
  std::unique_ptr<Machine> owned = std::make_unique<Machine>();
  Machine& machine = *owned;
};

// Four different bytes tell the planes apart, so a read from the wrong plane cannot pass by
// chance.
TEST_F(AdapterTest, ReadMode0ReturnsTheSelectedPlaneAndLoadsAllLatches) {
  setPlanes(5, {0x11, 0x22, 0x44, 0x88});
  for (uint8_t plane = 0; plane < 4; ++plane) {
    gc(vga_gc::ReadMapSelect, plane);
    EXPECT_EQ(read(5), planesAt(5)[plane]);
  }
  // A read returns one plane but latches four. Plane 0 lies in the lowest byte, so 0x11, 0x22,
  // 0x44, 0x88 becomes 0x88442211.
  EXPECT_EQ(adapter().planes().latches, 0x88442211u);
}

TEST_F(AdapterTest, ReadMode1MarksThePixelsOfTheCompareColourInTheCaredPlanes) {
  // Pixel colours of the byte, left to right: 0 1 2 3 4 5 6 7.
  setPlanes(0, {0x55, 0x33, 0x0F, 0x00});
  // From here a read compares colours instead of returning a plane: a result bit is 1 where the
  // pixel equals Colour Compare in the planes whose Colour Don't Care bit is set. Colour 5 is the
  // sixth pixel from the left, bit 2, hence 0x04.
  gc(vga_gc::Mode, vga_gc::ReadMode1);
  gc(vga_gc::ColourDontCare, 0x0F);
  gc(vga_gc::ColourCompare, 5);
  EXPECT_EQ(read(0), 0x04);
  // The compare colour is still 5, whose plane 0 bit is 1, so pixels 1, 3, 5 and 7 match:
  // 01010101, or 0x55.
  gc(vga_gc::ColourDontCare, 0x01);  // only plane 0: the odd colours
  EXPECT_EQ(read(0), 0x55);
  // With no plane compared nothing can differ, so each pixel matches.
  gc(vga_gc::ColourDontCare, 0x00);
  EXPECT_EQ(read(0), 0xFF);
}

// One write through the graphics controller: the registers, the CPU byte, and the four plane bytes
// before and after it. The text in what labels a failure and names the test.
struct WriteCase {
  const char* what;
  // The rotate field holds the whole Data Rotate register: a right rotation in the low three bits
  // and the function above it, 0x08 for AND, 0x10 for OR, 0x18 for XOR.
  uint8_t mode, setReset, enableSetReset, rotate, bitMask, mapMask, value;
  std::array<uint8_t, 4> before, after;
};

class WriteModes : public AdapterTest, public ::testing::WithParamInterface<WriteCase> {};

// Sets each register the result depends on, so a case does not lean on what the mode set left
// behind.
TEST_P(WriteModes, CombineDataLatchesAndMasksAsTheHardwareDoes) {
  const WriteCase& c = GetParam();
  setPlanes(7, c.before);
  gc(vga_gc::Mode, c.mode);
  gc(vga_gc::SetReset, c.setReset);
  gc(vga_gc::EnableSetReset, c.enableSetReset);
  gc(vga_gc::DataRotate, c.rotate);
  gc(vga_gc::BitMask, c.bitMask);
  mapMask(c.mapMask);
  // Loads the latches with the bytes of before. The value is dropped, but without this read the
  // bit mask and the logic functions would mix in old latch contents instead of the planes' own.
  read(7);
  write(7, c.value);
  EXPECT_EQ(planesAt(7), c.after) << c.what;
}

// Each expected byte follows from data, function, bit mask and map mask in that order. For XOR,
// plane 0 has Set/Reset 1, so 0xFF ^ 0x0F = 0xF0; mask 0xF0 takes the upper half from that and the
// lower half from the latch, giving 0xFF. Where Enable Set/Reset is 0 the CPU byte is used even
// though Set/Reset is 0x0F. In mode 2 the low four bits of the value are a colour: 0x0A fills
// planes 1 and 3. A plane outside the map mask keeps its byte.
INSTANTIATE_TEST_SUITE_P(
    Adapter, WriteModes,
    ::testing::Values(
        WriteCase{"mode 0 CPU data",
                  0,
                  0,
                  0x00,
                  0,
                  0xFF,
                  0x0F,
                  0xA5,
                  {0, 0, 0, 0},
                  {0xA5, 0xA5, 0xA5, 0xA5}},
        WriteCase{"mode 0 Set/Reset",
                  0,
                  0x05,
                  0x0F,
                  0,
                  0xFF,
                  0x0F,
                  0x00,
                  {0, 0xFF, 0, 0xFF},
                  {0xFF, 0, 0xFF, 0}},
        WriteCase{"mode 0 Set/Reset on some planes",
                  0,
                  0x0F,
                  0x03,
                  0,
                  0xFF,
                  0x0F,
                  0x3C,
                  {0, 0, 0, 0},
                  {0xFF, 0xFF, 0x3C, 0x3C}},
        WriteCase{"bit mask keeps latched pixels",
                  0,
                  0x0F,
                  0x0F,
                  0,
                  0x1C,
                  0x0F,
                  0,
                  {0x80, 0x01, 0, 0},
                  {0x9C, 0x1D, 0x1C, 0x1C}},
        WriteCase{"map mask", 0, 0x0F, 0x0F, 0, 0xFF, 0x05, 0, {0, 0, 0, 0}, {0xFF, 0, 0xFF, 0}},
        WriteCase{"AND",
                  0,
                  0x0F,
                  0x0F,
                  0x08,
                  0xFF,
                  0x0F,
                  0,
                  {0x0F, 0xF0, 0, 0xFF},
                  {0x0F, 0xF0, 0, 0xFF}},
        WriteCase{
            "OR", 0, 0x01, 0x0F, 0x10, 0xFF, 0x0F, 0, {0x0F, 0xF0, 0, 0x11}, {0xFF, 0xF0, 0, 0x11}},
        WriteCase{"XOR",
                  0,
                  0x03,
                  0x0F,
                  0x18,
                  0xF0,
                  0x0F,
                  0,
                  {0x0F, 0xFF, 0x0F, 0},
                  {0xFF, 0x0F, 0x0F, 0}},
        WriteCase{"mode 0 data under bit mask",
                  0,
                  0x0F,
                  0x00,
                  0,
                  0x3C,
                  0x0F,
                  0xA5,
                  {0xFF, 0x00, 0x0F, 0xF0},
                  {0xE7, 0x24, 0x27, 0xE4}},
        WriteCase{"mode 0 data XOR by map mask",
                  0,
                  0x0F,
                  0x00,
                  0x18,
                  0xFF,
                  0x06,
                  0x3C,
                  {0x0F, 0x0F, 0x0F, 0x0F},
                  {0x0F, 0x33, 0x33, 0x0F}},
        WriteCase{
            "rotate", 0, 0, 0x00, 0x04, 0xFF, 0x0F, 0x81, {0, 0, 0, 0}, {0x18, 0x18, 0x18, 0x18}},
        WriteCase{
            "mode 2 colour", 2, 0, 0, 0, 0xFF, 0x0F, 0x0A, {0xFF, 0, 0xFF, 0}, {0, 0xFF, 0, 0xFF}},
        WriteCase{"mode 2 under bit mask",
                  2,
                  0,
                  0,
                  0,
                  0x81,
                  0x0F,
                  0x0F,
                  {0, 0, 0, 0x10},
                  {0x81, 0x81, 0x81, 0x91}},
        WriteCase{"mode 2 XOR", 2, 0, 0, 0x18, 0xFF, 0x0F, 0x01, {0xF0, 0, 0, 0}, {0x0F, 0, 0, 0}}),
    test_support::NamedByWhat());

// The attribute controller takes index and data through one port, and a flip-flop tells which
// comes next. Reading 3DAh sets it back to index, even when an index is already waiting for its
// data.
TEST_F(AdapterTest, InputStatusReadResetsTheAttributeFlipFlop) {
  machine.in8(0x3DA);
  machine.out8(vga_port::AttributeIndexData, 0x33);  // index
  EXPECT_TRUE(adapter().attributeController().expectingData());
  machine.in8(0x3DA);
  EXPECT_FALSE(adapter().attributeController().expectingData());
  // Index 0x33 is register 0x13, the panning, with bit 5 set, which keeps the picture shown. The
  // data byte after it turns the flip-flop back, so the next write is an index again.
  machine.out8(vga_port::AttributeIndexData, 0x33);
  machine.out8(vga_port::AttributeIndexData, 0x05);
  EXPECT_EQ(adapter().attributeController().panning(), 5);
  EXPECT_TRUE(adapter().attributeController().pictureShown());
  // An index with bit 5 clear hands the palette to the CPU and blanks the picture, without a data
  // byte being written.
  machine.out8(vga_port::AttributeIndexData, 0x00);
  EXPECT_FALSE(adapter().attributeController().pictureShown());
}

// The CRTC answers at either 3D4h or 3B4h, as bit 0 of Miscellaneous Output says.
TEST_F(AdapterTest, CrtcAnswersAtTheBaseTheMiscellaneousOutputSelects) {
  machine.out16(0x3D4, 0x2813);
  EXPECT_EQ(adapter().crtc().reg(vga_crtc::Offset), 0x28);
  // Bit 0 of 0xE2 is clear, so the CRTC moves to 3B4h. The next write to 3D4h must then be lost,
  // and the Offset register keeps 0x28 until 0x11 arrives at the new address.
  machine.out8(vga_port::MiscOutputWrite, 0xE2);  // monochrome I/O addresses
  machine.out16(0x3D4, 0x1113);
  EXPECT_EQ(adapter().crtc().reg(vga_crtc::Offset), 0x28);
  machine.out16(0x3B4, 0x1113);
  EXPECT_EQ(adapter().crtc().reg(vga_crtc::Offset), 0x11);
}

struct RetraceCase {
  AdapterKind kind;
  uint8_t mode;
  int hz;
};

// Stands apart from AdapterTest because the adapter kind is chosen in the configuration, before
// the machine is built.
class Retrace : public ::testing::TestWithParam<RetraceCase> {};

// Counts the retraces that a polling program would see in one second of machine time, the loop's
// end being the clock's ticks per second.
TEST_P(Retrace, FollowsTheMachineClockAtTheModesFrameRate) {
  MachineConfig config;
  config.adapter = GetParam().kind;
  auto owned = std::make_unique<Machine>(config);
  Machine& machine = *owned;
  Registers registers;
  registers.ax = GetParam().mode;
  machine.interrupt(0x10, registers);
  int retraces = 0;
  bool before = false;
  // The step in clock ticks has to be shorter than the retrace pulse, or a pulse could fall
  // between two polls and go uncounted.
  const uint64_t step = 20;
  for (uint64_t t = 0; t < PitClockHz; t += step) {
    machine.advanceTo(t);
    const bool now = (machine.in8(0x3DA) & 0x08) != 0;
    // Bit 3 stays set through the whole pulse, so only its rise is counted; otherwise one retrace
    // would count once for each poll inside it.
    if (now && !before) ++retraces;
    before = now;
  }
  // A second need not hold a whole number of frames, so one retrace more or less is accepted.
  EXPECT_NEAR(retraces, GetParam().hz, 1);
}

// Mode 10h appears for both adapters: 70 frames a second on a VGA but 60 on an EGA, so the rate
// cannot come from the mode number alone. For the same reason the test names join adapter and
// mode, as they must be unique.
INSTANTIATE_TEST_SUITE_P(Adapter, Retrace,
                         ::testing::Values(RetraceCase{AdapterKind::Vga, 0x12, 60},
                                           RetraceCase{AdapterKind::Vga, 0x10, 70},
                                           RetraceCase{AdapterKind::Ega, 0x10, 60}),
                         [](const auto& c) {
                           return test_support::adapterName(c.param.kind) + "_" +
                                  test_support::modeName(c.param.mode);
                         });

// Start address registers 0Ch (high byte) and 0Dh (low byte) are written separately. Showing them
// only from the next retrace keeps a half-written address or a torn picture off the screen.
TEST_F(AdapterTest, TheDisplayTakesANewStartAddressAtTheNextRetrace) {
  const uint64_t frame = adapter().timing().frameClocks;
  machine.advanceTo(frame / 4);  // mid-picture
  machine.out16(0x3D4, 0x120C);
  machine.out16(0x3D4, 0x340D);
  EXPECT_EQ(adapter().displayedStartAddress(), 0);
  // One whole frame from any point passes a retrace, so the new address 0x1234 must have been
  // taken by now.
  machine.advanceBy(frame);
  EXPECT_EQ(adapter().displayedStartAddress(), 0x1234);
}

TEST_F(AdapterTest, SetResetOnEveryPlaneCombinesByEachFunctionUnderTheBitMask) {
  // The registers set in the order a drawing sets them, each function after the bit mask and
  // before it, so that a write sees every register's latest value.
  const std::array<uint8_t, 4> before = {0x0F, 0x33, 0x55, 0xC3};
  gc(vga_gc::Mode, 0);
  gc(vga_gc::EnableSetReset, 0x0F);
  for (const uint8_t setReset : {0x0, 0x5, 0xA, 0xF}) {
    for (const uint8_t bitMask : {0x00, 0x3C, 0xFF}) {
      for (uint8_t function = 0; function < 4; ++function) {
        for (const bool maskFirst : {true, false}) {
          // Needed on each pass, since the write of the pass before has changed these planes.
          setPlanes(9, before);
          if (maskFirst) gc(vga_gc::BitMask, bitMask);
          gc(vga_gc::SetReset, setReset);
          gc(vga_gc::DataRotate, static_cast<uint8_t>(function << vga_gc::FunctionShift));
          if (!maskFirst) gc(vga_gc::BitMask, bitMask);
          // The latches must hold before, because the expected value below uses those bytes as the
          // latch.
          read(9);
          write(9, 0x96);  // the value is not used: every plane takes Set/Reset
          std::array<uint8_t, 4> expected{};
          for (int p = 0; p < 4; ++p) {
            // Works out the result apart from the adapter. With Set/Reset 5, mask 0x3C and XOR,
            // plane 0 has data 0xFF and latch 0x0F: combined is 0xF0, the mask keeps 0x30 of it,
            // the latch adds 0x03, and 0x33 is expected.
            const uint8_t data = ((setReset >> p) & 1) != 0 ? 0xFF : 0x00;
            const uint8_t latch = before[static_cast<size_t>(p)];
            const uint8_t combined = function == 0   ? data
                                     : function == 1 ? data & latch
                                     : function == 2 ? data | latch
                                                     : data ^ latch;
            expected[static_cast<size_t>(p)] =
                static_cast<uint8_t>((combined & bitMask) | (latch & ~bitMask));
          }
          EXPECT_EQ(planesAt(9), expected) << "Set/Reset " << int{setReset} << " mask "
                                           << int{bitMask} << " function " << int{function};
        }
      }
    }
  }
}

TEST_F(AdapterTest, RendersTheVisibleAreaFromTheStartAddressWithStrideAndPanning) {
  EXPECT_EQ(adapter().render().height, 480);
  // A row is 80 bytes, so this is byte 1 of row 2, covering x 8 to 15, and bit 7 is its leftmost
  // pixel.
  setPlanes(80 * 2 + 1, {0x80, 0, 0, 0});  // colour 1 at (8, 2)
  RgbFrame frame = adapter().render();
  ASSERT_EQ(frame.width, 640);
  EXPECT_EQ(frame.pixel(8, 2), 0x0000AAu);
  EXPECT_EQ(frame.pixel(9, 2), 0x000000u);

  machine.out16(0x3D4, 0x000C);
  machine.out16(0x3D4, 0x500D);  // one row down
  // Takes the start address at once, so that the test need not run the clock to a retrace before
  // it renders.
  adapter().latchDisplayStart();
  machine.in8(0x3DA);
  machine.out8(vga_port::AttributeIndexData, 0x33);
  machine.out8(vga_port::AttributeIndexData, 0x03);  // three pixels left
  frame = adapter().render();
  // Starting 80 bytes later moves the pixel up a row, and panning by 3 moves it three to the left:
  // (8, 2) becomes (5, 1).
  EXPECT_EQ(frame.pixel(5, 1), 0x0000AAu);

  machine.in8(0x3DA);
  machine.out8(vga_port::AttributeIndexData, 0x00);  // palette address source off: blanked
  frame = adapter().render();
  EXPECT_EQ(frame.pixel(5, 1), 0x000000u);
}

// Byte n of the first row is filled with colour n, so each colour is a bar eight pixels wide and
// is sampled at x = n * 8. Colour 6 is brown, 0xAA5500, and not the dark yellow its bits would
// suggest.
TEST_F(AdapterTest, RendersTheStandardSixteenColours) {
  constexpr std::array<uint32_t, 16> standard{
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (uint8_t colour = 0; colour < 16; ++colour) {
    std::array<uint8_t, 4> bytes{};
    for (int p = 0; p < 4; ++p) bytes[p] = ((colour >> p) & 1) ? 0xFF : 0;
    setPlanes(colour, bytes);
  }
  const RgbFrame frame = adapter().render();
  for (int colour = 0; colour < 16; ++colour)
    EXPECT_EQ(frame.pixel(colour * 8, 0), standard[colour]) << colour;
}

// Only growth is checked, not by how much. Reads must leave the count alone although they load
// latches and reset the flip-flop, for they do not alter the picture.
TEST_F(AdapterTest, EveryWriteToMemoryOrARegisterCountsAsAChange) {
  uint64_t count = adapter().changeCount();
  write(0, 1);
  EXPECT_GT(adapter().changeCount(), count);
  count = adapter().changeCount();
  read(0);
  machine.in8(0x3DA);
  EXPECT_EQ(adapter().changeCount(), count);
  gc(vga_gc::BitMask, 0x0F);
  EXPECT_GT(adapter().changeCount(), count);
}

// A run of masked writes, as text makes it: each a word write of the Bit Mask and an exchange,
// with the same planes, latches, registers and counts as those accesses one by one, on a machine
// with an adapter and as plain memory on one without.
TEST(AdapterMaskedWrites, AreEachABitMaskWriteAndAnExchange) {
  // Each entry is offset, bit mask, value. Offset 100 comes twice, so the second exchange must
  // latch what the first one wrote; mask 0x00 must leave the planes as they were; and the last
  // mask, 0x81, is the one the register has to end with.
  const MaskedWrite writes[] = {
      {100, 0x3C, 0x0C}, {100, 0xC3, 0x01}, {180, 0xFF, 0x0F}, {181, 0x00, 0x02}, {7, 0x81, 0x0A}};
  // Mode 0x0A is write mode 2, with the value as colour, and read mode 1; mode 0 takes its colour
  // from Set/Reset, here 6 in planes 1 and 2. The latches must load in either read mode.
  for (const uint8_t mode : {uint8_t{0x0A}, uint8_t{0x00}}) {
    SCOPED_TRACE(int{mode});
    std::array<std::unique_ptr<Machine>, 2> machines{std::make_unique<Machine>(),
                                                     std::make_unique<Machine>()};
    for (std::unique_ptr<Machine>& machine : machines) {
      VgaPlanes& planes = machine->adapter()->planes();
      // The product wraps at 32 bits, and as the factor is odd no two offsets get the same word,
      // so a write at a wrong offset shows.
      for (uint32_t i = 0; i < VgaPlanes::PlaneSize; ++i) planes.words[i] = i * 2'654'435'761u;
      machine->out16(vga_port::GraphicsIndex, static_cast<uint16_t>(vga_gc::Mode | mode << 8));
      machine->out16(vga_port::GraphicsIndex, vga_gc::SetReset | 0x0600);
      machine->out16(vga_port::GraphicsIndex, vga_gc::EnableSetReset | 0x0F00);
    }
    machines[0]->maskedDisplayWrites(writes);
    for (const MaskedWrite& write : writes) {
      machines[1]->out16(vga_port::GraphicsIndex,
                         static_cast<uint16_t>(vga_gc::BitMask | write.bitMask << 8));
      const FarPtr at{write.offset, 0xA000};
      // The read half of the exchange: it loads the latches that the write below mixes in where
      // the mask is 0.
      machines[1]->memory().read8(at);
      machines[1]->memory().write8(at, write.value);
    }
    const VgaAdapter& run = *machines[0]->adapter();
    const VgaAdapter& oneByOne = *machines[1]->adapter();
    EXPECT_EQ(run.planes().words, oneByOne.planes().words);
    EXPECT_EQ(run.planes().latches, oneByOne.planes().latches);
    EXPECT_EQ(run.changeCount(), oneByOne.changeCount());
    EXPECT_EQ(run.graphicsController().index(), oneByOne.graphicsController().index());
    EXPECT_EQ(run.graphicsController().reg(vga_gc::BitMask), 0x81);
  }
  MachineConfig none;
  none.adapter = AdapterKind::None;
  auto plain = std::make_unique<Machine>(none);
  plain->maskedDisplayWrites(writes);
  // Plain memory has no bit mask, so values are stored whole and the later write to offset 100
  // wins.
  EXPECT_EQ(plain->memory().read8({100, 0xA000}), 0x01);
  EXPECT_EQ(plain->memory().read8({7, 0xA000}), 0x0A);
}

// A word-wide write is the low byte to the port, then the high byte to the next one: the same
// register, index and change count as two byte-wide writes, for every pair of ports.
TEST(AdapterWordWrites, AreTwoByteWritesForEveryIndexAndDataPair) {
  struct Case {
    uint16_t port;
    uint16_t value;
  };
  const Case cases[] = {
      {vga_port::GraphicsIndex, 0x0F08},   // Bit Mask
      {vga_port::GraphicsIndex, 0x7F0F},   // beyond the registers
      {vga_port::SequencerIndex, 0x0902},  // Map Mask
      {vga_port::SequencerIndex, 0x00FF},
      {0x3D4, 0x340D},  // the CRTC's start address
      {0x3C0, 0x0130},  // the attribute controller's flip-flop
      {0x3C2, 0x00E3},  // Miscellaneous Output and a port that nobody answers
  };
  // Index ports stand before their data ports because a failure in the index explains one in the
  // data. 3C1h and 3CCh are where attribute data and Miscellaneous Output are read back.
  const uint16_t readBack[] = {vga_port::GraphicsIndex,
                               vga_port::GraphicsData,
                               vga_port::SequencerIndex,
                               vga_port::SequencerData,
                               0x3D4,
                               0x3D5,
                               0x3C1,
                               0x3CC};
  for (const Case& c : cases) {
    Machine words;
    Machine bytes;
    for (Machine* machine : {&words, &bytes}) {
      Registers registers;
      registers.ax = 0x0012;
      machine->interrupt(0x10, registers);
    }
    const uint64_t before = words.adapter()->changeCount();
    // Both counts must start equal, or the comparison after the writes would say nothing about the
    // writes themselves.
    ASSERT_EQ(bytes.adapter()->changeCount(), before);
    words.out16(c.port, c.value);
    bytes.out8(c.port, static_cast<uint8_t>(c.value));
    bytes.out8(static_cast<uint16_t>(c.port + 1), static_cast<uint8_t>(c.value >> 8));
    EXPECT_EQ(words.adapter()->changeCount(), bytes.adapter()->changeCount()) << c.port;
    for (uint16_t port : readBack) {
      EXPECT_EQ(words.in8(port), bytes.in8(port)) << std::hex << c.port << " read " << port;
    }
  }
}

// A program finds no adapter by these signs: the window at A000 is ordinary memory, and the status
// port, which nobody answers, reads as all ones.
TEST(AdapterKinds, NoAdapterLeavesTheDisplayWindowAsPlainMemory) {
  MachineConfig config;
  config.adapter = AdapterKind::None;
  auto owned = std::make_unique<Machine>(config);
  Machine& machine = *owned;
  EXPECT_EQ(machine.adapter(), nullptr);
  machine.memory().write8({0, 0xA000}, 0x5A);
  EXPECT_EQ(machine.memory().read8({0, 0xA000}), 0x5A);
  EXPECT_EQ(machine.in8(0x3DA), 0xFF);
}

}  // namespace
}  // namespace platform
