/*
 * Compares the register writes of the driver's detection, open and reset calls with sequences put
 * together here, and the chip's final registers with the instrument records. The write log proves
 * order and count, while the register image proves the values left after the last write to each
 * register. The order of an instrument load and the values it leaves are each worked out by one
 * helper, which both open tests reuse. Taking the log also empties it, so each check sees only the
 * writes made since the previous one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/firmware/dos.h"
#include "platform/machine_config.h"
#include "tests/adlib/adlib_fixture.h"

namespace adlib::test {
namespace {

using ::testing::IsEmpty;

// Clearing every register, then timer 1 run once with the status read before and after.
Writes detectionWrites() {
  // Registers 01h to F5h take 245 writes and the timer test 7, so detection makes 252 in all.
  Writes writes;
  for (int reg = 0x01; reg <= 0xF5; ++reg) writes.push_back({reg, 0x00});
  // Writing 60h to register 4 masks both timers and 80h clears their flags. FFh in register 2 lets
  // timer 1 overflow after a single tick, and 21h starts it with timer 2 masked. The closing 60h
  // and 80h leave the timers stopped and the flags clear.
  const Writes timerTest = {{0x01, 0x00}, {0x04, 0x60}, {0x04, 0x80}, {0x02, 0xFF},
                            {0x04, 0x21}, {0x04, 0x60}, {0x04, 0x80}};
  writes.insert(writes.end(), timerTest.begin(), timerTest.end());
  return writes;
}

// The operator numbers are indexes into OperatorRegisterOffset, not register offsets themselves.
struct Operators {
  int voice;
  int operator1;
  int operator2;  // -1: none
};

// The registers one instrument load writes, in order: KSL, multiple, feedback, attack, sustain
// level, sustaining, decay, release, total level, AM, vibrato, KSR, connection, waveform; each
// operator field for operator 1 and then operator 2, feedback and connection once per channel.
std::vector<int> instrumentLoadRegisters(const Operators& voice) {
  std::vector<int> registers;
  // Twelve fields go to each operator, so a two-operator voice up to 8 takes 12 * 2 + 2 = 26
  // writes, a one-operator voice 7 or 8 takes 14, and voices 9 and 10 take 12.
  const auto field = [&](int base) {
    registers.push_back(base + OperatorRegisterOffset[voice.operator1]);
    if (voice.operator2 >= 0) registers.push_back(base + OperatorRegisterOffset[voice.operator2]);
  };
  // The chip has nine channel registers, C0h to C8h; without the limit, voice 9 would be expected
  // to write C9h.
  const auto channel = [&] {
    if (voice.voice <= 8) registers.push_back(0xC0 + voice.voice);
  };
  field(0x40);
  field(0x20);
  channel();
  field(0x60);
  field(0x80);
  // Register 20h comes up five times in a load, because multiple, sustaining, AM, vibrato and KSR
  // share it and each is written on its own.
  field(0x20);
  field(0x60);
  field(0x80);
  field(0x40);
  field(0x20);
  field(0x20);
  field(0x20);
  channel();
  field(0xE0);
  return registers;
}

// Drops the values, so that the order of a load can be compared without working out what a shared
// register holds halfway through it.
std::vector<int> registersOf(const Writes& writes) {
  std::vector<int> registers;
  for (const RegisterWrite& write : writes) registers.push_back(write.reg);
  return registers;
}

// The register values that an instrument record comes to on one operator.
struct OperatorRegisters {
  int characteristic;  // 20h
  int levels;          // 40h
  int attackDecay;     // 60h
  int sustainRelease;  // 80h
  int waveform;        // E0h
};

// Packs the record's fields as the chip lays them out. Operator 1 of Piano gives 01h for 20h, 1 <<
// 6 | 15 = 4Fh for 40h, 15 << 4 | 1 = F1h for 60h and 5 << 4 | 3 = 53h for 80h. Nothing is masked,
// so a field beyond its range would spill into its neighbour.
OperatorRegisters expectedRegisters(const InstrumentRecord::Operator& op, int waveform) {
  return {op[9] << 7 | op[10] << 6 | op[5] << 5 | op[11] << 4 | op[1], op[0] << 6 | op[8],
          op[3] << 4 | op[6], op[4] << 4 | op[7], waveform};
}

void expectVoiceHolds(const std::array<uint8_t, RegisterCount>& chip, const Operators& voice,
                      const InstrumentRecord& record) {
  SCOPED_TRACE(::testing::Message() << "voice " << voice.voice);
  const auto check = [&chip](int op, const OperatorRegisters& expected) {
    const int offset = OperatorRegisterOffset[op];
    EXPECT_EQ(chip[0x20 + offset], expected.characteristic) << "operator " << op;
    EXPECT_EQ(chip[0x40 + offset], expected.levels) << "operator " << op;
    EXPECT_EQ(chip[0x60 + offset], expected.attackDecay) << "operator " << op;
    EXPECT_EQ(chip[0x80 + offset], expected.sustainRelease) << "operator " << op;
    EXPECT_EQ(chip[0xE0 + offset], expected.waveform) << "operator " << op;
  };
  check(voice.operator1, expectedRegisters(record.operator1, record.waveform1));
  if (voice.operator2 >= 0) {
    check(voice.operator2, expectedRegisters(record.operator2, record.waveform2));
  }
  // The record's connection is the inverse of the chip's bit, hence the exclusive or: Piano has
  // feedback 3 and connection 1, which gives 3 << 1 | 0 = 06h.
  if (voice.voice <= 8) {
    // Feedback in bits 1-3, bit 0 set for additive output.
    EXPECT_EQ(chip[0xC0 + voice.voice], record.operator1[2] << 1 | (record.operator1[12] ^ 1));
  }
}

constexpr InstrumentRecord Piano = {
    {1, 1, 3, 15, 5, 0, 1, 3, 15, 0, 0, 0, 1}, {0, 1, 1, 15, 7, 0, 2, 4, 0, 0, 0, 1, 0}, 0, 0};

// Operator 2 lies three after operator 1, in groups of six: voice 3 starts at operator 6 because 3
// to 5 are the second operators of voices 0 to 2.
constexpr std::array<Operators, 9> MelodicVoices = {{{0, 0, 3},
                                                     {1, 1, 4},
                                                     {2, 2, 5},
                                                     {3, 6, 9},
                                                     {4, 7, 10},
                                                     {5, 8, 11},
                                                     {6, 12, 15},
                                                     {7, 13, 16},
                                                     {8, 14, 17}}};

struct RhythmVoice {
  Operators operators;
  InstrumentRecord instrument;
};

// The first drum keeps both operators of melodic voice 6. The other four split the operators of
// melodic voices 7 and 8 (13, 16, 14 and 17) among them, one each, so their second operator
// records stay empty and are not checked.
const std::array<RhythmVoice, 5> RhythmVoices = {{
    {{6, 12, 15},
     {{0, 0, 0, 10, 4, 0, 8, 12, 11, 0, 0, 0, 1}, {0, 0, 0, 13, 4, 0, 6, 15, 0, 0, 0, 0, 1}, 0, 0}},
    {{7, 16, -1}, {{0, 12, 0, 15, 11, 0, 8, 5, 0, 0, 0, 0, 0}, {}, 0, 0}},
    {{8, 14, -1}, {{0, 4, 0, 15, 11, 0, 7, 5, 0, 0, 0, 0, 0}, {}, 0, 0}},
    {{9, 17, -1}, {{0, 1, 0, 15, 11, 0, 5, 5, 0, 0, 0, 0, 0}, {}, 0, 0}},
    {{10, 13, -1}, {{0, 1, 0, 15, 11, 0, 7, 5, 10, 0, 0, 0, 0}, {}, 0, 0}},
}};

using DetectionTest = AdlibTest;

TEST_F(DetectionTest, DetectionClearsEveryRegisterAndRunsTimer1) {
  EXPECT_EQ(driver.AdlibDetect(), 0);
  EXPECT_EQ(takeWrites(), detectionWrites());
}

TEST_F(DetectionTest, TheMelodicOpenDetectsResetsAndLoadsThePianoIntoNineVoices) {
  EXPECT_EQ(driver.AdlibOpenMelodic(parameterBlock(-1)), 0);
  const Writes log = takeWrites();

  std::vector<int> expected = registersOf(detectionWrites());
  expected.push_back(0xBD);  // rhythm mode off
  for (const Operators& voice : MelodicVoices) {
    const std::vector<int> load = instrumentLoadRegisters(voice);
    expected.insert(expected.end(), load.begin(), load.end());
  }
  // CSM, note select, AM depth, vibrato depth off; wave select on.
  for (int reg : {0x08, 0x08, 0xBD, 0xBD, 0x01}) expected.push_back(reg);
  // An assertion that stops the test, since the tail below is cut from the log's last five entries
  // and needs the full sequence to be there.
  ASSERT_EQ(registersOf(log), expected);

  const Writes tail(log.end() - 5, log.end());
  EXPECT_EQ(tail, (Writes{{0x08, 0x00}, {0x08, 0x00}, {0xBD, 0x00}, {0xBD, 0x00}, {0x01, 0x20}}));
  const std::array<uint8_t, RegisterCount> chip = registers();
  for (const Operators& voice : MelodicVoices) expectVoiceHolds(chip, voice, Piano);
  EXPECT_EQ(chip[RegisterCount - 1], 0) << "the short waits";
}

TEST_F(DetectionTest, ThePercussiveOpenThenSwitchesToRhythmMode) {
  EXPECT_EQ(driver.AdlibOpenPercussive(parameterBlock(-1)), 0);
  const Writes log = takeWrites();

  Writes melodicLog;
  {
    // Declaration order matters: at the end of the block the driver and the log are destroyed
    // before the machine they were built on.
    platform::Machine other;
    test_support::RegisterLog otherLog(*other.adlibCard());
    Driver otherDriver(other);
    ASSERT_EQ(otherDriver.AdlibOpenMelodic({}), 0);
    for (const platform::OplWrite& write : otherLog.writes()) {
      melodicLog.push_back({write.reg, write.value});
    }
  }
  // Stops here if nothing follows the melodic part, because the slices below index past its
  // length.
  ASSERT_GT(log.size(), melodicLog.size());
  EXPECT_EQ(Writes(log.begin(), log.begin() + static_cast<long>(melodicLog.size())), melodicLog)
      << "the same seven steps first";

  // Registers B6h to B8h hold the key-on bits of channels 6 to 8. They are cleared before bit 5 of
  // BDh turns rhythm mode on, so no melodic note is left sounding on operators the drums take
  // over.
  const Writes modeSwitch(log.begin() + static_cast<long>(melodicLog.size()),
                          log.begin() + static_cast<long>(melodicLog.size()) + 4);
  EXPECT_EQ(modeSwitch, (Writes{{0xB6, 0x00}, {0xB7, 0x00}, {0xB8, 0x00}, {0xBD, 0x20}}));

  // Voices 0 to 5 get the piano again and then the drums follow: 6 * 26 + 26 + 14 + 14 + 12 + 12 =
  // 234 writes.
  std::vector<int> expected;
  for (int voice = 0; voice <= 5; ++voice) {
    const std::vector<int> load =
        instrumentLoadRegisters(MelodicVoices[static_cast<size_t>(voice)]);
    expected.insert(expected.end(), load.begin(), load.end());
  }
  for (const RhythmVoice& voice : RhythmVoices) {
    const std::vector<int> load = instrumentLoadRegisters(voice.operators);
    expected.insert(expected.end(), load.begin(), load.end());
  }
  const Writes loads(log.begin() + static_cast<long>(melodicLog.size()) + 4, log.end());
  EXPECT_EQ(registersOf(loads), expected);

  const std::array<uint8_t, RegisterCount> chip = registers();
  for (int voice = 0; voice <= 5; ++voice) {
    expectVoiceHolds(chip, MelodicVoices[static_cast<size_t>(voice)], Piano);
  }
  for (const RhythmVoice& voice : RhythmVoices) {
    expectVoiceHolds(chip, voice.operators, voice.instrument);
  }
}

TEST_F(DetectionTest, WithoutACardDetectionAndBothOpenSlotsFail) {
  platform::MachineConfig config;
  config.adlibCardPresent = false;
  platform::Machine bare(config);
  Driver alone(bare);
  EXPECT_EQ(alone.AdlibDetect(), -1);
  const platform::FarPtr block{0, bare.dos().allocate(1)};
  // FFFFh is -1 as a 16-bit word, the same port value the fixture's tests pass. The block has to
  // lie in the bare machine's own memory, since that is the memory its driver works on.
  bare.memory().write16(block, 0xFFFF);
  for (const midi::MidiDevice& device : {alone.melodicDevice(), alone.percussiveDevice()}) {
    const midi::DeviceSlot& open = device[midi::Slot::Open];
    const midi::SlotResult result = open.routine(open.driver, {0, 0, 0, block});
    EXPECT_EQ(result.value, -1);
    EXPECT_TRUE(result.refused);
  }
}

// The order of the calls is the point: the port of a failed open stays set, so the three opens
// after the first fail only because 220h came before them. Naming 388h then finds the card again,
// and the log starts with detection's first write.
TEST_F(DetectionTest, ThePortOfTheParameterBlock) {
  EXPECT_EQ(driver.AdlibOpenMelodic(parameterBlock(0x220)), -1) << "no card at 220h";
  EXPECT_THAT(takeWrites(), IsEmpty());
  EXPECT_EQ(driver.AdlibOpenMelodic(parameterBlock(0)), -1) << "0 keeps the port set before";
  EXPECT_EQ(driver.AdlibOpenMelodic(parameterBlock(-1)), -1) << "and so does -1";
  EXPECT_EQ(driver.AdlibOpenMelodic({}), -1) << "and a missing block";
  EXPECT_THAT(takeWrites(), IsEmpty());
  EXPECT_EQ(driver.AdlibOpenPercussive(parameterBlock(0x388)), 0);
  EXPECT_EQ(takeWrites().front(), (RegisterWrite{0x01, 0x00}));
}

TEST_F(DetectionTest, TheOpenSlotsAnswerThroughTheDeviceRecords) {
  const midi::MidiDevice melodic = driver.melodicDevice();
  const midi::MidiDevice percussive = driver.percussiveDevice();
  const platform::FarPtr block = parameterBlock(-1);
  const midi::SlotResult opened =
      melodic[midi::Slot::Open].routine(melodic[midi::Slot::Open].driver, {0, 0, 0, block});
  EXPECT_EQ(opened.value, 0);
  EXPECT_FALSE(opened.refused);
  EXPECT_EQ(driver.AdlibNoteOn(9, 60), -1) << "melodic: nine voices";
  // Opens over the melodic open without a close in between; voice 10 answering afterwards shows
  // that the mode really changed.
  percussive[midi::Slot::Open].routine(percussive[midi::Slot::Open].driver, {0, 0, 0, block});
  EXPECT_EQ(driver.AdlibNoteOn(10, 60), 0) << "percussive: the hi-hat is voice 10";
  // Every slot but Open is the same routine in both records.
  for (size_t slot = 1; slot < midi::SlotCount; ++slot) {
    EXPECT_EQ(melodic.slots[slot].routine, percussive.slots[slot].routine) << slot;
  }
  for (midi::Slot empty : {midi::Slot{3}, midi::Slot{7}, midi::Slot{10}, midi::Slot{15}}) {
    EXPECT_EQ(melodic[empty].routine, nullptr);
  }
}

TEST_F(DetectionTest, ResetPutsBackWhatOpenLeftWritingOnlyWhatASongChanged) {
  for (const bool percussive : {false, true}) {
    SCOPED_TRACE(percussive);
    if (percussive) {
      openPercussive();
    } else {
      openMelodic();
    }
    const std::array<uint8_t, RegisterCount> opened = registers();
    // Drops what opening wrote, so that an empty log afterwards speaks for Reset alone.
    cardLog.clearLog();
    EXPECT_EQ(driver.AdlibReset(), 0);
    EXPECT_THAT(takeWrites(), IsEmpty()) << "nothing to put back";

    // What a song can change: programs, the bend range, bends and the mode.
    driver.AdlibProgramChange(0, 40);
    driver.AdlibProgramChange(4, 73);
    driver.AdlibSetBendRange(12);
    driver.AdlibPitchBend(0, 0x3FFF);
    EXPECT_EQ(driver.AdlibReset(), 0);
    driver.AdlibNoteOn(0, 60);
    // Note 60 without a bend has F-number 2B2h, and register A0h takes its low byte, B2h.
    EXPECT_EQ(registers()[0xA0], 0xB2) << "no bend left";
    driver.AdlibNoteOff(0, 60);
    std::array<uint8_t, RegisterCount> instruments = registers();
    // The note just played changed the pitch registers of voice 0. Putting the opened values over
    // A0h to B8h takes pitch out of the comparison, so a difference can only come from the other
    // registers.
    for (uint8_t reg = 0xA0; reg <= 0xB8; ++reg) instruments[reg] = opened[reg];  // the pitch
    EXPECT_TRUE(instruments == opened) << "the default instruments back in voices 0 and 4";

    // Switches to the mode Open did not choose. Voice 10 plays only in percussive mode, so a Reset
    // that left the mode alone would turn the expected answer around.
    driver.AdlibSetMode(percussive ? 0 : 1);
    EXPECT_EQ(driver.AdlibReset(), 0);
    EXPECT_EQ(driver.AdlibNoteOn(10, 60), percussive ? 0 : -1) << "the mode Open chose";
  }
}

}  // namespace
}  // namespace adlib::test
