/*
 * Checks the driver entries that write the sound chip's registers directly: operator fields,
 * channel feedback and connection, chip-wide switches, whole register images, and the delay and
 * port settings. The field and switch tests fill the registers with a known value, call an entry
 * and compare the card's log of writes, which must stay empty where a call is refused. Two tests
 * look at how writes are made instead: the clocks between them, and whether interrupts are held
 * off meanwhile.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "tests/adlib/adlib_fixture.h"
#include "tests/support/virtual_time.h"

namespace adlib::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using FieldEntry = int16_t (Driver::*)(uint16_t voice, uint16_t values);

struct FieldCase {
  const char* name;
  FieldEntry entry;
  int registerBase;
  int bits;  // the register bits that the field owns
  int shift;
};

// Rows with the same base own separate bits: at 20h, 80h + 40h + 20h + 10h + 0Fh make up the whole
// byte. At E0h only bits 0 and 1 are covered.
const FieldCase FieldCases[] = {
    {"AM", &Driver::AdlibSetAm, 0x20, 0x80, 7},
    {"vibrato", &Driver::AdlibSetVibrato, 0x20, 0x40, 6},
    {"sustaining", &Driver::AdlibSetSustaining, 0x20, 0x20, 5},
    {"KSR", &Driver::AdlibSetKsr, 0x20, 0x10, 4},
    {"multiple", &Driver::AdlibSetMultiple, 0x20, 0x0F, 0},
    {"KSL", &Driver::AdlibSetKsl, 0x40, 0xC0, 6},
    {"total level", &Driver::AdlibSetTotalLevel, 0x40, 0x3F, 0},
    {"attack", &Driver::AdlibSetAttack, 0x60, 0xF0, 4},
    {"decay", &Driver::AdlibSetDecay, 0x60, 0x0F, 0},
    {"sustain level", &Driver::AdlibSetSustainLevel, 0x80, 0xF0, 4},
    {"release", &Driver::AdlibSetRelease, 0x80, 0x0F, 0},
    {"waveform", &Driver::AdlibSetWaveform, 0xE0, 0x03, 0},
};

using RegisterAccessTest = AdlibTest;

TEST_F(RegisterAccessTest, EachFieldWriterChangesOnlyItsOwnBitsOfBothOperators) {
  // Voice 4 is operators 7 and 10, at register offsets 09h and 0Ch.
  for (const FieldCase& c : FieldCases) {
    SCOPED_TRACE(c.name);
    // The largest value of the field goes to both operators, one byte each: attack has F0h >> 4 =
    // 15, so the argument is 0x0F0F and F0h is written to 69h and 6Ch.
    const int largest = c.bits >> c.shift;
    fillRegisters(0x00);
    EXPECT_EQ((driver.*c.entry)(4, static_cast<uint16_t>(largest << 8 | largest)), 0);
    EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{c.registerBase + 0x09, c.bits},
                                          RegisterWrite{c.registerBase + 0x0C, c.bits}));
    // Starting from all ones shows that clearing the field keeps its neighbours, which the pass
    // from zero cannot: attack leaves 0Fh.
    fillRegisters(0xFF);
    EXPECT_EQ((driver.*c.entry)(4, 0x0000), 0);
    EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{c.registerBase + 0x09, 0xFF & ~c.bits},
                                          RegisterWrite{c.registerBase + 0x0C, 0xFF & ~c.bits}));
  }
}

TEST_F(RegisterAccessTest, AByteWithBit7LeavesItsOperatorUnchanged) {
  fillRegisters(0x00);
  // The low byte is for operator 1 and the high byte for operator 2. Here 05h becomes 50h in
  // register 60h, and 80h has bit 7 set, so 63h gets no write.
  EXPECT_EQ(driver.AdlibSetAttack(0, 0x8005), 0);
  EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{0x60, 0x50}));
  EXPECT_EQ(driver.AdlibSetAttack(0, 0x05FF), 0);
  EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{0x63, 0x50}));
  EXPECT_EQ(driver.AdlibSetAttack(0, 0x8080), 0);
  EXPECT_THAT(takeWrites(), IsEmpty());
  // The waveform has no such test: only bits 0-1 count.
  EXPECT_EQ(driver.AdlibSetWaveform(0, 0x8281), 0);
  EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{0xE0, 0x01}, RegisterWrite{0xE3, 0x02}));
}

TEST_F(RegisterAccessTest, AVoiceAboveTheLastFailsWithoutWritingAndForgetsItsSkips) {
  fillRegisters(0x00);
  // Both bytes ask for a skip on a voice that is refused. If those skips outlived the failed call,
  // the valid call on voice 0 below would write nothing.
  EXPECT_EQ(driver.AdlibSetAttack(9, 0x8080), -1);
  EXPECT_EQ(driver.AdlibSetTotalLevel(10, 0x3F3F), -1);
  EXPECT_THAT(takeWrites(), IsEmpty());
  EXPECT_EQ(driver.AdlibSetAttack(0, 0x0505), 0);
  EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{0x60, 0x50}, RegisterWrite{0x63, 0x50}));
}

TEST_F(RegisterAccessTest, ASingleOperatorRhythmVoiceWritesOperator1Only) {
  ASSERT_EQ(driver.AdlibSetMode(1), 0);
  fillRegisters(0x00);
  // Voice 7, the snare drum, is operator 16 alone (offset 14h).
  EXPECT_EQ(driver.AdlibSetDecay(7, 0x0303), 0);
  EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{0x74, 0x03}));
}

TEST_F(RegisterAccessTest, TotalLevel3F3FSilencesBothOperatorsAndKeepsTheirKsl) {
  // 80h has one KSL bit set and a total level of 0, so adding 3Fh must give BFh.
  fillRegisters(0x80);
  EXPECT_EQ(driver.AdlibSetTotalLevel(3, 0x3F3F), 0);
  // Voice 3 is operators 6 and 9, offsets 08h and 0Bh.
  EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{0x48, 0xBF}, RegisterWrite{0x4B, 0xBF}));
}

TEST_F(RegisterAccessTest, FeedbackAndConnectionWriteTheChannelRegister) {
  fillRegisters(0x00);
  // Feedback sits just above the connection bit: 5 << 1 is 0Ah, and the additive connection makes
  // it 0Bh.
  EXPECT_EQ(driver.AdlibSetFeedback(2, 5), 0);
  EXPECT_EQ(driver.AdlibSetConnection(2, 0), 0);  // additive: bit 0 set
  EXPECT_EQ(driver.AdlibSetConnection(2, 1), 0);  // frequency modulation: bit 0 clear
  EXPECT_EQ(driver.AdlibSetFeedback(2, 0x0100), 0) << "only the low byte counts";
  EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{0xC2, 0x0A}, RegisterWrite{0xC2, 0x0B},
                                        RegisterWrite{0xC2, 0x0A}, RegisterWrite{0xC2, 0x00}));
  ASSERT_EQ(driver.AdlibSetMode(1), 0);
  cardLog.clearLog();
  EXPECT_EQ(driver.AdlibSetFeedback(9, 1), -1) << "voices above 8 have no channel, in any mode";
  EXPECT_EQ(driver.AdlibSetConnection(10, 1), -1);
  EXPECT_THAT(takeWrites(), IsEmpty());
}

struct SwitchCase {
  const char* name;
  int16_t (Driver::*entry)(uint16_t on);
  int reg;
  int bit;
};

const SwitchCase SwitchCases[] = {
    {"CSM", &Driver::AdlibSetCsm, 0x08, 0x80},
    {"note select", &Driver::AdlibSetNoteSelect, 0x08, 0x40},
    {"AM depth", &Driver::AdlibSetAmDepth, 0xBD, 0x80},
    {"vibrato depth", &Driver::AdlibSetVibratoDepth, 0xBD, 0x40},
    {"wave select", &Driver::AdlibSetWaveSelect, 0x01, 0x20},
};

TEST_F(RegisterAccessTest, ChipWideSwitchesSetAndClearTheirBit) {
  for (const SwitchCase& c : SwitchCases) {
    SCOPED_TRACE(c.name);
    fillRegisters(0x00);
    // The low byte of 0x100 is zero, so an entry that looked only at that byte would fail here.
    EXPECT_EQ((driver.*c.entry)(0x100), 0) << "any nonzero argument sets the bit";
    EXPECT_THAT(writes(), ElementsAre(RegisterWrite{c.reg, c.bit}));
    fillRegisters(0xFF);
    EXPECT_EQ((driver.*c.entry)(0), 0);
    EXPECT_THAT(writes(), ElementsAre(RegisterWrite{c.reg, 0xFF & ~c.bit}));
  }
}

TEST_F(RegisterAccessTest, LoadingAnImageRewritesEveryRegisterInOrderAndSavingGivesItBack) {
  std::array<uint8_t, RegisterCount> image{};
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i ^ 0x5A);
  // Byte 255 is the delay selector, not a register. The pattern would put FFh ^ 5Ah = A5h there,
  // which selects the long waits; 3 keeps the short ones.
  image[RegisterCount - 1] = 3;
  driver.AdlibRegisterImage(image, 1);
  Writes expected;
  for (int reg = 0x01; reg <= 0xF5; ++reg) expected.push_back({reg, reg ^ 0x5A});
  EXPECT_EQ(takeWrites(), expected);
  EXPECT_EQ(registers(), image) << "byte 255 carries the delay selector";
}

// With the headless host's time, each register write shows its status reads as clocks between
// data writes: 41 with the short waits, 82 with the long ones.
class RegisterWaitTest : public AdlibTest {
 protected:
  RegisterWaitTest() { machine.setMainProgramTime(&ticking); }

  // Setting and clearing CSM makes one write each, so the gap between their clocks is the cost of
  // one write. Any other number of writes gives 0, which no expectation accepts.
  uint64_t clocksPerWrite() {
    cardLog.clearLog();
    driver.AdlibSetCsm(1);
    driver.AdlibSetCsm(0);
    const auto& log = cardLog.writes();
    return log.size() == 2 ? log[1].clock - log[0].clock : 0;
  }

  test_support::VirtualTime ticking;
};

// The steps build on each other, as the selector stays until an Open, an image or another call
// replaces it. Selector 8 still gives the short waits and 9 is the first to give the long ones.
TEST_F(RegisterWaitTest, TheDelaySelectorChoosesTheWaits) {
  EXPECT_EQ(clocksPerWrite(), 41u) << "selector 8 at load";
  driver.AdlibSetDelay(20);
  EXPECT_EQ(clocksPerWrite(), 82u);
  openMelodic();
  EXPECT_EQ(clocksPerWrite(), 41u) << "Open clears the selector with the shadow";
  driver.AdlibSetDelay(9);
  EXPECT_EQ(clocksPerWrite(), 82u) << "until the next Open";

  std::array<uint8_t, RegisterCount> image{};
  image[RegisterCount - 1] = 0;
  driver.AdlibRegisterImage(image, 1);
  EXPECT_EQ(clocksPerWrite(), 41u);
  image[RegisterCount - 1] = 9;
  driver.AdlibRegisterImage(image, 1);
  EXPECT_EQ(clocksPerWrite(), 82u) << "an image with byte 255 at 9 or more selects the long waits";
}

TEST_F(RegisterAccessTest, WritesGoToThePortSet) {
  EXPECT_EQ(driver.AdlibSetPort(0x220), 0);
  driver.AdlibSetCsm(1);
  EXPECT_THAT(takeWrites(), IsEmpty()) << "no card answers at 220h";
  // The call at 220h already set the CSM bit, yet the same call must write it again once the port
  // is back at 388h.
  driver.AdlibSetPort(0x388);
  driver.AdlibSetCsm(1);
  EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{0x08, 0x80}));
}

TEST_F(RegisterAccessTest, TheVersionEntryAnswers0200h) {
  EXPECT_EQ(driver.AdlibGetVersion(), 0x0200);
}

// Every register write reached from the main program happens with interrupts disabled.
class InterruptFlagWatch final : public platform::OplWriteListener {
 public:
  explicit InterruptFlagWatch(platform::Machine& machine) : machine_(machine) {}
  void onOplWrite(const platform::OplWrite&) override {
    ++writes;
    if (!machine_.cpu().held()) ++unprotected;
  }
  int writes = 0;
  int unprotected = 0;

 private:
  platform::Machine& machine_;
};

TEST_F(RegisterAccessTest, EveryEntryHoldsTheInterruptFlagAroundItsWrites) {
  InterruptFlagWatch watch(machine);
  card().addListener(&watch);
  const midi::MidiDevice device = driver.percussiveDevice();
  const auto call = [&device](midi::Slot slot, midi::SlotArguments arguments) {
    return device[slot].routine(device[slot].driver, arguments);
  };
  const platform::FarPtr block = parameterBlock(-1);
  EXPECT_EQ(call(midi::Slot::Open, {0, 0, 0, block}).value, 0);
  EXPECT_FALSE(call(midi::Slot::Control, {1, 0, 0, {}}).refused);
  call(midi::Slot::ProgramChange, {2, 40, 0, {}});
  call(midi::Slot::SetLevel, {2, 60, 100, {}});
  call(midi::Slot::NoteOn, {2, 60, 0, {}});
  call(midi::Slot::PitchBend, {2, 0x3000, 0, {}});
  call(midi::Slot::NoteOff, {2, 60, 0, {}});
  // Percussive mode has voices 0 to 10, so this reaches those with one operator as well as those
  // with two.
  for (uint16_t voice = 0; voice <= 10; ++voice) driver.AdlibSetTotalLevel(voice, 0x3F3F);
  const std::array<uint8_t, 3> modeEvent = {0x00, 0x02, 0x00};
  driver.AdlibSequencerEvent(modeEvent);
  // The watch is a local object, so the card must drop its pointer before the test returns.
  card().removeListener(&watch);
  // Guards against an empty pass: with no writes seen, the count of unprotected ones would be 0 as
  // well.
  EXPECT_GT(watch.writes, 1000);
  EXPECT_EQ(watch.unprotected, 0);
  EXPECT_FALSE(machine.cpu().held()) << "and gives it back";
}

}  // namespace
}  // namespace adlib::test
