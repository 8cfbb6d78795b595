#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/adlib/adlib_fixture.h"

namespace adlib::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PercussionTest : public AdlibTest {
 protected:
  void SetUp() override {
    openPercussive();
    info.percussionChannel = 9;
  }
};

struct RhythmNoteCase {
  const char* name;
  uint16_t map;
  uint16_t note;
  Writes expected;
};

// After the open every key bit is clear and BDh holds only the rhythm-mode bit (20h).
const std::vector<RhythmNoteCase> RhythmNoteCases = {
    // Semitone 24 on channel 6: F-number 2B2h in block 1, then the bass drum key.
    {"GM 36 bass drum", 0, 36, {{0xA6, 0xB2}, {0xB6, 0x02}, {0xB6, 0x06}, {0xBD, 0x30}}},
    {"GM 42 hi-hat, no pitch", 0, 42, {{0xBD, 0x21}}},
    // Semitone 26 on channel 7: F-number 306h in block 1.
    {"GM 38 snare", 0, 38, {{0xA7, 0x06}, {0xB7, 0x03}, {0xB7, 0x07}, {0xBD, 0x28}}},
    // Semitone 25 on channel 8: F-number 2DBh in block 1.
    {"GM 37 tom-tom", 0, 37, {{0xA8, 0xDB}, {0xB8, 0x02}, {0xB8, 0x06}, {0xBD, 0x24}}},
    {"MT-32 37 hi-hat", 1, 37, {{0xBD, 0x21}}},
    // Semitone 29 on channel 6: F-number 399h in block 1.
    {"MT-32 41 bass drum", 1, 41, {{0xA6, 0x99}, {0xB6, 0x03}, {0xB6, 0x07}, {0xBD, 0x30}}},
    {"GM 49 top cymbal", 0, 49, {{0xBD, 0x22}}},
    {"30 is not mapped: channel 9 is the top cymbal", 0, 30, {{0xBD, 0x22}}},
};

TEST_F(PercussionTest, PercussionChannelNotesKeyTheRhythmVoiceOfTheKeyMap) {
  for (const RhythmNoteCase& c : RhythmNoteCases) {
    SCOPED_TRACE(c.name);
    openPercussive();
    driver.AdlibSelectPatchMap(c.map);
    EXPECT_EQ(driver.AdlibNoteOn(9, c.note), 0);
    EXPECT_EQ(takeWrites(), c.expected);
  }
}

TEST_F(PercussionTest, PercussionChannelZeroMapsNothing) {
  info.percussionChannel = 0;
  EXPECT_EQ(driver.AdlibNoteOn(0, 36), 0);
  EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{0xA0, 0xB2}, RegisterWrite{0xB0, 0x02},
                                        RegisterWrite{0xB0, 0x06}, RegisterWrite{0xB0, 0x26}));
}

TEST_F(PercussionTest, MelodicChannelsSixToEightPlayTheirRhythmInstrument) {
  EXPECT_EQ(driver.AdlibNoteOn(7, 60), 0);
  EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{0xA7, 0xB2}, RegisterWrite{0xB7, 0x02},
                                        RegisterWrite{0xB7, 0x0E}, RegisterWrite{0xBD, 0x28}));
}

TEST_F(PercussionTest, ASecondNoteOnARhythmVoiceKeepsItsKeyBitUntilTheNoteOff) {
  driver.AdlibNoteOn(9, 42);
  driver.AdlibNoteOn(9, 44);  // the hi-hat again
  EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{0xBD, 0x21}, RegisterWrite{0xBD, 0x21}));
  EXPECT_EQ(driver.AdlibNoteOff(9, 46), 0);
  EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{0xBD, 0x20}));
}

TEST_F(PercussionTest, SwitchingToMelodicModeLeavesTheKeyBits) {
  driver.AdlibNoteOn(9, 36);
  driver.AdlibNoteOn(9, 42);
  cardLog.clearLog();
  EXPECT_EQ(driver.AdlibSetMode(0), 0);
  const Writes log = takeWrites();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), (RegisterWrite{0xBD, 0x11}));
  EXPECT_EQ(driver.AdlibNoteOn(9, 60), -1) << "nine voices again";
}

TEST_F(PercussionTest, LevelsOfTheSingleOperatorVoicesScaleOperator1Only) {
  // The snare (operator 16, offset 14h, total level 0) at level 64: 63 - 32.
  EXPECT_EQ(driver.AdlibSetLevel(9, 38, 64), 0);
  EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{0x54, 0x1F}));
  // The bass drum has two operators and frequency modulation: both, total levels 11 and 0.
  EXPECT_EQ(driver.AdlibSetLevel(9, 36, 127), 0);
  EXPECT_THAT(takeWrites(), ElementsAre(RegisterWrite{0x50, 0x0B}, RegisterWrite{0x53, 0x00}));
}

TEST_F(PercussionTest, TheTopCymbalAndHiHatHaveNoPitchOfTheirOwn) {
  EXPECT_EQ(driver.AdlibPitchBend(9, 0x3000), -1);
  EXPECT_EQ(driver.AdlibPitchBend(10, 0x3000), -1);
  EXPECT_THAT(takeWrites(), IsEmpty());
  EXPECT_EQ(driver.AdlibPitchBend(8, 0x3000), 0) << "the tom-tom is re-pitched";
  EXPECT_EQ(takeWrites().size(), 3u);
}

TEST_F(PercussionTest, APercussionChannelAboveTheLastVoiceSoundsNothing) {
  info.percussionChannel = 11;
  EXPECT_EQ(driver.AdlibSetLevel(11, 36, 100), -1);
  EXPECT_EQ(driver.AdlibNoteOn(11, 36), -1);
  EXPECT_EQ(driver.AdlibNoteOff(11, 36), -1);
  EXPECT_THAT(takeWrites(), IsEmpty());
}

}  // namespace
}  // namespace adlib::test
