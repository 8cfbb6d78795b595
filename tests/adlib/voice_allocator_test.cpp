// The choice of a shared voice, on hand-made voice states.
#include "adlib/voice_allocator.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "adlib/instruments.h"

namespace adlib {
namespace {

constexpr InstrumentRecord Piano = DefaultInstrument;
constexpr InstrumentRecord Other = {{}, {}, 1, 1};
constexpr uint64_t Now = 1'000'000'000;

VoiceUse keyed(uint8_t channel, uint32_t started) {
  VoiceUse use;
  use.channel = channel;
  use.keyDown = true;
  use.startOrder = started;
  use.strikeClocks = ReleasesForever;
  use.fadeClocks = ReleasesForever;
  use.instrument = Piano;
  return use;
}

VoiceUse released(uint32_t order, uint64_t at, const InstrumentRecord& instrument) {
  VoiceUse use;
  use.channel = 0;
  use.releaseOrder = order;
  use.releasedAt = at;
  use.releaseClocks = ReleaseClocksOfRate[5];
  use.instrument = instrument;
  return use;
}

struct Case {
  const char* name;
  std::vector<VoiceUse> voices;
  size_t chosen;
  bool stolen;
};

class ChooseVoice : public testing::TestWithParam<Case> {};

TEST_P(ChooseVoice, TakesTheVoiceTheRuleNames) {
  const Case& c = GetParam();
  const VoiceChoice choice = chooseVoice(c.voices, Piano, Now);
  EXPECT_EQ(choice.voice, c.chosen);
  EXPECT_EQ(choice.stolen, c.stolen);
}

VoiceUse sustained(uint8_t channel, uint32_t started) {
  VoiceUse use = keyed(channel, started);
  use.keyDown = false;
  use.sustained = true;
  return use;
}

// A struck note whose envelope does not hold, `age` clocks after its note-on: its attack and
// decay take 100 clocks, then it falls silent at its release rate within 1000 more, the whole
// 96 dB (its sustain level is full level).
VoiceUse struck(uint8_t channel, uint32_t started, uint64_t age) {
  VoiceUse use = keyed(channel, started);
  use.strikeClocks = 100;
  use.fadeClocks = 1100;
  use.releaseClocks = 1000;
  use.startedAt = Now - age;
  return use;
}

VoiceUse diedAway(uint8_t channel, uint32_t started) {
  return struck(channel, started, 5000);
}

INSTANTIATE_TEST_SUITE_P(
    Voices, ChooseVoice,
    testing::Values(
        Case{"ReleasedLongestAgo",
             {released(5, Now - 10, Other), released(2, Now - 20, Other)},
             1,
             false},
        Case{"SameInstrumentPastItsRelease",
             {released(1, 0, Other), released(2, 0, Piano), released(3, Now, Piano)},
             1,
             false},
        // The same instrument still releasing counts as any other.
        Case{"SameInstrumentStillReleasing",
             {released(1, Now - 10, Other), released(2, Now - 10, Piano)},
             0,
             false},
        // A died-away note of the instrument before a releasing voice.
        Case{"DiedAwaySameInstrumentFirst", {released(9, Now, Other), diedAway(0, 1)}, 1, false},
        Case{"ADiedAwayNoteBeforeASustainedOne", {sustained(0, 1), diedAway(1, 2)}, 1, false},
        // A struck note past its decay is releasing, and not cut short.
        Case{"StruckPastDecayIsReleasing", {keyed(0, 1), struck(9, 3, 200), keyed(1, 2)}, 1, false},
        Case{"StruckInDecayIsStillHeard", {keyed(0, 1), struck(9, 3, 50), keyed(9, 4)}, 1, true},
        // A struck note near its end before a fresh release.
        Case{"StruckNearItsEndFirst", {released(1, Now - 10, Other), struck(9, 5, 1000)}, 1, false},
        // A release near its end before a struck note that rings louder.
        Case{"ReleaseNearEndBeforeLouderStruck",
             {struck(9, 5, 150), released(1, Now - ReleaseClocksOfRate[5] + 10, Other)},
             1,
             false},
        // The quietest tail before one that ends sooner.
        Case{"QuietestTailFirst",
             {struck(9, 5, 150), released(1, Now - ReleaseClocksOfRate[5] / 2, Other)},
             1,
             false},
        Case{"OldestSustainedFirst", {keyed(0, 1), sustained(1, 5), sustained(1, 3)}, 2, true},
        Case{"OldestOfTheBusiestChannel",
             {keyed(0, 1), keyed(1, 4), keyed(1, 3), keyed(2, 2)},
             2,
             true},
        Case{"EqualChannelsGiveTheOldestNote",
             {keyed(0, 6), keyed(0, 2), keyed(1, 3), keyed(1, 1), keyed(2, 4)},
             3,
             true}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

TEST(SoundingVoice, FindsTheChannelsKeyedOrSustainedNoteOnly) {
  std::array<VoiceUse, 4> voices{keyed(0, 1), sustained(1, 2), released(3, 0, Piano), keyed(1, 4)};
  voices[0].note = 60;
  voices[1].note = 60;
  voices[2].note = 62;
  voices[3].note = 64;
  EXPECT_EQ(soundingVoice(voices, 0, 60), 0u);
  EXPECT_EQ(soundingVoice(voices, 1, 60), 1u);
  EXPECT_EQ(soundingVoice(voices, 0, 62), std::nullopt) << "a released note no longer sounds";
  EXPECT_EQ(soundingVoice(voices, 0, 64), std::nullopt) << "another channel's note";
}

}  // namespace
}  // namespace adlib
