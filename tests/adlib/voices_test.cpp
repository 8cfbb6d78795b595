/*
 * Drives the melodic voices through note, bend and level calls and checks what reaches the card.
 * Exact sequences are compared through takeWrites(), where the order of writes matters, and end
 * results through registers(), where only the final chip state does. The driver keeps the bend
 * range, each voice's bend and the note it plays from call to call, so the order of calls within a
 * test is part of what it checks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/adlib/adlib_fixture.h"

namespace adlib::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class VoicesTest : public AdlibTest {
 protected:
  // Some tests compare takeWrites() without a clearLog() first, so opening the driver has to leave
  // the log empty.
  void SetUp() override { openMelodic(); }

  struct Pitch {
    int fnumber;
    int block;
  };

  // Puts the 10-bit F-number together from A0h+voice (low eight bits) and the two lowest bits of
  // B0h+voice; the block is the three bits above them. With 0xB2 and 0x2E this gives F-number
  // 0x2B2 and block 3, the key-on bit 0x20 being left out.
  Pitch pitchOf(int voice) {
    const std::array<uint8_t, RegisterCount> chip = registers();
    const int high = chip[0xB0 + voice];
    return {(high & 0x03) << 8 | chip[0xA0 + voice], high >> 2 & 0x07};
  }
};

TEST_F(VoicesTest, Note60IsFNumber2B2InBlock3WithTheKeyOnInTheFourthWrite) {
  // The key bit is clear in the first two B0h writes and set in the last, by which time F-number
  // and block are both in place: 0x0E is high bits 2 with block 3, and 0x2E adds the key.
  EXPECT_EQ(driver.AdlibNoteOn(0, 60), 0);
  EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{0xA0, 0xB2}, RegisterWrite{0xB0, 0x02},
                                        RegisterWrite{0xB0, 0x0E}, RegisterWrite{0xB0, 0x2E}));
}

struct PitchCase {
  int note;
  uint16_t range;
  uint16_t bend;
  int fnumber;
  int block;
};

// A bend of 0x2000 is the centre, and pitch moves in sixteenths of a semitone. Note 12 is semitone
// 0 and note 107 semitone 95, so the top pitch is 95 * 16 + 15 = 5FFh: the last row can rise by
// only fifteen sixteenths, however far it is bent.
const PitchCase PitchCases[] = {
    {60, 1, 0x2000, 0x2B2, 3},
    {67, 1, 0x2000, 0x205, 4},  // G: an entry for its own block
    {59, 1, 0x2000, 0x28B, 3},  // B below: its own block too
    {61, 1, 0x2000, 0x2DB, 3},
    {60, 1, 0x3FFF, 0x2DB, 3},  // 255/256 semitone up rounds to a whole one
    {60, 1, 0x0000, 0x28B, 3},  // exactly one semitone down
    {60, 1, 0x3000, 0x2C6, 3},  // half a semitone up: eight sixteenths
    {60, 12, 0x0000, 0x2B2, 2},
    {60, 12, 0x3FFF, 0x2AF, 4},   // B, fifteen sixteenths up
    {60, 0, 0x0000, 0x2B2, 3},    // range 0: bends change nothing
    {12, 12, 0x0000, 0x159, 0},   // clamped at the lowest pitch
    {107, 12, 0x3FFF, 0x2AF, 7},  // clamped at 5FFh
};

TEST_F(VoicesTest, PitchFromNoteBendAndRange) {
  for (const PitchCase& c : PitchCases) {
    SCOPED_TRACE(::testing::Message()
                 << "note " << c.note << " range " << c.range << " bend " << std::hex << c.bend);
    ASSERT_EQ(driver.AdlibSetBendRange(c.range), 0);
    // The bend comes before the note, so the note-on itself has to apply it. Voice 1 stays keyed
    // from one row to the next, and each row must replace the pitch of the last.
    driver.AdlibPitchBend(1, c.bend);
    EXPECT_EQ(driver.AdlibNoteOn(1, static_cast<uint16_t>(c.note)), 0);
    const Pitch pitch = pitchOf(1);
    EXPECT_EQ(pitch.fnumber, c.fnumber);
    EXPECT_EQ(pitch.block, c.block);
    EXPECT_TRUE(registers()[0xB1] & 0x20) << "keyed on";
  }
}

TEST_F(VoicesTest, TheLowestAndHighestNotesClamp) {
  // Note 24 would be F-number 0x2B2 in block 0. An octave lower there is no block left, so the
  // F-number is halved instead: 690 / 2 = 345 = 0x159.
  for (int note = 0; note <= 12; ++note) {
    driver.AdlibNoteOn(2, static_cast<uint16_t>(note));
    const Pitch pitch = pitchOf(2);
    EXPECT_EQ(pitch.fnumber, 0x159) << note;  // about 16.4 Hz, half as fine
    EXPECT_EQ(pitch.block, 0) << note;
  }
  // Note 59 is 0x28B in block 3, so 107, four octaves up, is the same F-number in block 7, the
  // highest that three bits can hold.
  for (int note = 107; note <= 127; ++note) {
    driver.AdlibNoteOn(2, static_cast<uint16_t>(note));
    const Pitch pitch = pitchOf(2);
    EXPECT_EQ(pitch.fnumber, 0x28B) << note;
    EXPECT_EQ(pitch.block, 7) << note;
  }
}

TEST_F(VoicesTest, ABendIsStoredEvenWhenItsRangeIsZero) {
  driver.AdlibSetBendRange(0);
  driver.AdlibNoteOn(0, 60);
  EXPECT_EQ(driver.AdlibPitchBend(0, 0), 0);
  EXPECT_EQ(pitchOf(0).fnumber, 0x2B2);
  // The bend is not sent again: the next note-on must combine the stored 0 with the new range,
  // which moves note 60 down 12 semitones, from block 3 to block 2.
  driver.AdlibSetBendRange(12);
  driver.AdlibNoteOn(0, 60);
  EXPECT_EQ(pitchOf(0).block, 2) << "an octave down with the stored bend";
}

TEST_F(VoicesTest, ABendRepitchesWithoutTouchingTheKey) {
  driver.AdlibNoteOn(0, 60);
  driver.AdlibNoteOff(0, 60);
  cardLog.clearLog();
  // The bend goes up a semitone to F-number 0x2DB, and both B0h writes carry 0x0E with the key bit
  // clear, so the released note does not start again.
  EXPECT_EQ(driver.AdlibPitchBend(0, 0x3FFF), 0);
  EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{0xA0, 0xDB}, RegisterWrite{0xB0, 0x0E},
                                        RegisterWrite{0xB0, 0x0E}))
      << "the release tail follows the bend";
}

TEST_F(VoicesTest, ASecondNoteGlidesAndOnlyItsOwnNoteOffReleasesIt) {
  driver.AdlibNoteOn(0, 60);
  cardLog.clearLog();
  driver.AdlibNoteOn(0, 64);
  for (const RegisterWrite& write : takeWrites()) {
    if (write.reg == 0xB0) {
      EXPECT_TRUE(write.value & 0x20) << write << ": no key off between";
    }
  }
  EXPECT_EQ(driver.AdlibNoteOff(0, 60), 0);
  EXPECT_THAT(takeWrites(), IsEmpty()) << "the first note's note-off comes after the second note";
  EXPECT_EQ(driver.AdlibNoteOff(0, 50), 0);
  EXPECT_THAT(takeWrites(), IsEmpty()) << "a note the voice does not play";
  EXPECT_EQ(driver.AdlibNoteOff(0, 64), 0);
  // A release is one write that clears the key bit and keeps the pitch: 0x0F is high bits 3 with
  // block 3, where note 64 left them.
  EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{0xB0, 0x0F}));
  // Whole MIDI notes count: 0 and 12 both play semitone 0, 120 and 127 semitone 95.
  for (const auto& [played, other] : {std::pair{0, 12}, std::pair{127, 120}}) {
    driver.AdlibNoteOn(1, static_cast<uint16_t>(played));
    cardLog.clearLog();
    // Both notes of a pair sound at the same pitch, so a driver that compared pitches instead of
    // note numbers would wrongly release the voice here.
    driver.AdlibNoteOff(1, static_cast<uint16_t>(other));
    EXPECT_THAT(takeWrites(), IsEmpty()) << played << " then " << other;
    driver.AdlibNoteOff(1, static_cast<uint16_t>(played));
    EXPECT_EQ(takeWrites().size(), 1u) << played;
  }
}

TEST_F(VoicesTest, OutOfRangeCallsFailAndWriteNothing) {
  EXPECT_EQ(driver.AdlibNoteOn(9, 60), -1) << "melodic mode has voices 0 to 8";
  EXPECT_EQ(driver.AdlibNoteOff(9, 60), -1);
  EXPECT_EQ(driver.AdlibPitchBend(9, 0x2000), -1);
  EXPECT_EQ(driver.AdlibPitchBend(0, 0x4000), -1);
  EXPECT_EQ(driver.AdlibSetLevel(15, 0, 64), -1);
  EXPECT_THAT(takeWrites(), IsEmpty());
  EXPECT_EQ(driver.AdlibSetBendRange(13), -1);
  EXPECT_EQ(driver.AdlibSetBendRange(0xFFFF), -1) << "-1";
  // A full bend up shows which range is in force: 0x2DB is one semitone above note 60, while a
  // range of 12 would have given 0x2AF in block 4.
  driver.AdlibPitchBend(0, 0x3FFF);
  driver.AdlibNoteOn(0, 60);
  EXPECT_EQ(pitchOf(0).fnumber, 0x2DB) << "the range stayed at 1";
}

struct LevelCase {
  const char* name;
  InstrumentRecord instrument;
  uint16_t level;
  Writes expected;
};

// FM: operator 1 KSL 1 and total level 15, operator 2 KSL 0 and total level 0 (the piano).
// Additive: operator 1 total level 20, operator 2 KSL 3 and total level 10.
constexpr InstrumentRecord Fm = {
    {1, 1, 3, 15, 5, 0, 1, 3, 15, 0, 0, 0, 1}, {0, 1, 1, 15, 7, 0, 2, 4, 0, 0, 0, 1, 0}, 0, 0};
constexpr InstrumentRecord Additive = {
    {0, 1, 0, 15, 5, 0, 1, 3, 20, 0, 0, 0, 0}, {3, 1, 0, 15, 7, 0, 2, 4, 10, 0, 0, 0, 0}, 0, 0};

// Loudness is 63 less the total level; the channel level scales it, rounded to the nearest, and
// KSL stays in the top two bits. At level 64 the FM operators go from 48 to 24 and from 63 to 32,
// so total levels 39 and 31, written as 0x40 + 0x27 = 0x67 and 0x1F. The additive rows expect a
// write for the second operator alone: 53 becomes 27, and 0xC0 + 36 = 0xE4.
const LevelCase LevelCases[] = {
    {"FM, level 127", Fm, 127, {{0x41, 0x4F}, {0x44, 0x00}}},
    {"FM, level 200 counts as 127", Fm, 200, {{0x41, 0x4F}, {0x44, 0x00}}},
    {"FM, level 64", Fm, 64, {{0x41, 0x67}, {0x44, 0x1F}}},
    {"FM, level 0", Fm, 0, {{0x41, 0x7F}, {0x44, 0x3F}}},
    {"additive, level 64", Additive, 64, {{0x44, 0xE4}}},
    {"additive, level 127", Additive, 127, {{0x44, 0xCA}}},
};

TEST_F(VoicesTest, LevelsScaleTheInstrumentsOwnTotalLevels) {
  // Voice 1 is operators 1 and 4.
  for (const LevelCase& c : LevelCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(driver.AdlibSetInstrument(1, c.instrument), 0);
    // Setting the instrument makes writes of its own, which must not be counted with those of the
    // level.
    cardLog.clearLog();
    EXPECT_EQ(driver.AdlibSetLevel(1, 60, c.level), 0);
    EXPECT_EQ(takeWrites(), c.expected);
  }
}

TEST_F(VoicesTest, ThePlayersSilencingKeepsKslAndFailsAboveTheLastVoice) {
  for (uint16_t voice = 0; voice <= 8; ++voice)
    EXPECT_EQ(driver.AdlibSetTotalLevel(voice, 0x3F3F), 0);
  EXPECT_EQ(driver.AdlibSetTotalLevel(9, 0x3F3F), -1);
  EXPECT_EQ(driver.AdlibSetTotalLevel(10, 0x3F3F), -1);
  const std::array<uint8_t, RegisterCount> chip = registers();
  EXPECT_EQ(chip[0x40], 0x7F) << "the piano's KSL 1 stays";
  EXPECT_EQ(chip[0x43], 0x3F);
  // Two operators for each of nine voices; the refused calls for voices 9 and 10 must add nothing.
  EXPECT_EQ(takeWrites().size(), 18u);
}

}  // namespace
}  // namespace adlib::test
