// Devices 2 and 3: the voices shared by all channels, their allocation, the controllers, the drums
// and a CMF file's rhythm channels, read back from the card's registers.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "adlib/controllers.h"
#include "adlib/genmidi_bank.h"
#include "adlib/voices.h"
#include "platform/machine_clock.h"
#include "tests/adlib/adlib_fixture.h"
#include "tests/support/played_song.h"

namespace adlib::test {
namespace {

// The channel number counts from 0. openShared passes it to the driver as the percussion channel,
// so a note number sent here picks a drum instead of a pitch.
constexpr uint8_t Drums = 9;
// Register offset of each voice's second operator. The offsets run in groups of three with gaps
// between, so voice 3 is at 0x0B and its total level at 0x40 + 0x0B = 0x4B.
constexpr std::array<int, 9> CarrierOffset = {0x03, 0x04, 0x05, 0x0B, 0x0C, 0x0D, 0x13, 0x14, 0x15};

// Sends events as a sequencer would and judges the driver by the card alone: registers() gives the
// present state, the write log gives the order and clock of what led to it.
class SharedVoicesTest : public AdlibTest {
 protected:
  // Called again within a test to start a new case. A failed ASSERT in here leaves just this
  // helper, and the calling test runs on.
  void openShared(bool percussive) {
    info.percussionChannel = Drums;
    const platform::FarPtr params = parameterBlock(-1);
    ASSERT_EQ(percussive ? driver.openSharedPercussive(params) : driver.openSharedMelodic(params),
              0);
    ASSERT_EQ(driver.sharedReset(), 0);
    // Drops the writes of the open and the reset, so that lastKeyed and the log checks see what
    // the test itself causes.
    cardLog.clearLog();
  }

  // A note-on as the sequencer sends it: the level first, then the note.
  void noteOn(uint16_t channel, uint16_t note, uint16_t level = 127) {
    ASSERT_EQ(driver.sharedSetLevel(channel, note, level), 0);
    driver.sharedNoteOn(channel, note);
  }
  void noteOff(uint16_t channel, uint16_t note) { driver.sharedNoteOff(channel, note); }
  void control(uint16_t channel, uint16_t number, uint16_t value) {
    ASSERT_EQ(driver.sharedControlChange(channel, number, value), 0);
  }

  // Reads bit 0x20, the key bit, of registers 0xB0 to 0xB8. Rhythm instruments are keyed through
  // 0xBD instead and do not appear in this set.
  std::set<int> keyedVoices() {
    const auto image = registers();
    std::set<int> keyed;
    for (int voice = 0; voice < 9; ++voice) {
      if (image[0xB0 + voice] & 0x20) keyed.insert(voice);
    }
    return keyed;
  }

  // The pitch a voice plays: F-number and block.
  int pitchOf(int voice) {
    const auto image = registers();
    // The mask drops the key bit, so a voice gives the same value before and after its release.
    // With 0x31 in the high register and 0x57 in the low one the result is 0x1157.
    return (image[0xB0 + voice] & 0x1F) << 8 | image[0xA0 + voice];
  }

  // Counts attenuation, so 0 is loudest and 63 is the most the six bits hold. The mask drops the
  // key scale level in the top two bits.
  int carrierLevel(int voice) { return registers()[0x40 + CarrierOffset[voice]] & 0x3F; }

  // The voice that the last note-on keyed: the one whose key bit was written last.
  int lastKeyed() {
    // Stays -1 if the log holds no key-on. The scan starts at the last clearLog, and any write
    // with the key bit set counts, so ask right after the note-on.
    int voice = -1;
    for (const RegisterWrite& write : writes()) {
      if (write.reg >= 0xB0 && write.reg <= 0xB8 && (write.value & 0x20)) voice = write.reg - 0xB0;
    }
    return voice;
  }
};

TEST_F(SharedVoicesTest, AChordOnOneChannelKeysAVoiceForEachNoteAtTheSameClock) {
  openShared(false);
  for (uint16_t note : {60, 64, 67}) noteOn(0, note);
  EXPECT_EQ(keyedVoices().size(), 3u);
  // Equal clocks fall together in a set, so a size of 1 proves that the three keys went down at
  // the same moment. For the pitches the reverse holds: 3 means that no two are alike.
  std::set<uint64_t> clocks;
  std::set<int> pitches;
  for (const platform::OplWrite& write : cardLog.writes()) {
    if (write.reg >= 0xB0 && write.reg <= 0xB8 && (write.value & 0x20)) clocks.insert(write.clock);
  }
  for (int voice : keyedVoices()) pitches.insert(pitchOf(voice));
  EXPECT_EQ(clocks.size(), 1u);
  EXPECT_EQ(pitches.size(), 3u) << "each voice plays its own note";

  noteOff(0, 64);
  EXPECT_EQ(keyedVoices().size(), 2u) << "a note-off releases only the voice of its note";
}

TEST_F(SharedVoicesTest, ANoteStartedAgainRestartsItsVoiceWithAFreshAttack) {
  openShared(false);
  noteOn(0, 60);
  const int voice = lastKeyed();
  // Without this the first note's key-on would be the front of keyBits and hide whether the key
  // went up.
  cardLog.clearLog();
  noteOn(0, 60);
  EXPECT_EQ(lastKeyed(), voice);
  std::vector<int> keyBits;
  for (const RegisterWrite& write : writes()) {
    if (write.reg == 0xB0 + voice) keyBits.push_back(write.value & 0x20);
  }
  ASSERT_FALSE(keyBits.empty());
  // The chip starts an attack when the key bit goes from 0 to 1. Writing 1 over 1 would let the
  // old envelope run on.
  EXPECT_EQ(keyBits.front(), 0) << "the key goes up before it goes down again";
  EXPECT_EQ(keyBits.back(), 0x20);
  EXPECT_EQ(keyedVoices().size(), 1u);
}

TEST_F(SharedVoicesTest, TheSustainPedalHoldsReleasedNotesUntilItLifts) {
  openShared(false);
  // The pedal goes down before the notes are released, since it has to catch their note-offs.
  control(0, controller::SustainPedal, 127);
  for (uint16_t note : {60, 64, 67}) noteOn(0, note);
  for (uint16_t note : {60, 64, 67}) noteOff(0, note);
  EXPECT_EQ(keyedVoices().size(), 3u) << "the pedal holds the notes";
  noteOn(1, 50);
  noteOff(1, 50);
  EXPECT_EQ(keyedVoices().size(), 3u) << "another channel's pedal is up";
  // MIDI switches count as on from 64, so 63 is the highest value that still lifts the pedal.
  control(0, controller::SustainPedal, 63);
  EXPECT_TRUE(keyedVoices().empty());
}

TEST_F(SharedVoicesTest, VolumeAndExpressionAttenuateByFortyTimesTheLogOfTheirShare) {
  // Starts at 1 because the formula divides by the value. Value 64 gives 40 * log10(127 / 64) =
  // 11.9 dB, or 15.87 steps of 0.75 dB, rounded to 16; value 1 gives about 112 steps, capped at
  // 63.
  for (int value = 1; value < 128; ++value) {
    const double steps = 40.0 * std::log10(127.0 / value) / 0.75;
    EXPECT_EQ(ControllerAttenuation[value], std::min(63L, std::lround(steps))) << value;
  }
  EXPECT_EQ(ControllerAttenuation[0], 63) << "zero is silence";

  struct Case {
    uint8_t volume;
    uint8_t expression;
    int attenuation;  // total-level steps of 0.75 dB above the instrument's own
  };
  // The two controllers' steps add up: 64 and 64 give 16 + 16 = 32.
  constexpr std::array<Case, 6> Cases = {{
      {127, 127, 0},
      {100, 127, 6},  // the default volume
      {64, 127, 16},
      {127, 64, 16},
      {64, 64, 32},
      {0, 127, 63},
  }};
  openShared(false);
  // Channel 0 has had no program change, so the test counts on it playing the bank's first
  // instrument.
  const int own = GenmidiBank.melodic[0].first.record.op2(Parameter::TotalLevel);
  for (const Case& c : Cases) {
    SCOPED_TRACE(testing::Message()
                 << "volume " << int{c.volume} << ", expression " << int{c.expression});
    control(0, controller::Volume, c.volume);
    control(0, controller::Expression, c.expression);
    noteOn(0, 60);
    const int voice = lastKeyed();
    // The sum is capped because the register field ends at 63; a volume of 0 reaches the cap
    // whatever the instrument's own level is.
    EXPECT_EQ(carrierLevel(voice), std::min(63, own + c.attenuation));
    // The note is still held here, so the level can come back only if the driver rewrites the
    // voice's register on a controller change.
    control(0, controller::Volume, 127);
    control(0, controller::Expression, 127);
    EXPECT_EQ(carrierLevel(voice), own) << "a change reaches the sounding voice";
    noteOff(0, 60);
  }
}

TEST_F(SharedVoicesTest, ABendRangeOfTwelveAndAFullBendRaiseEveryVoiceOfTheChannelAnOctave) {
  openShared(false);
  // Reads the pitches while the keys are down, then releases the notes, so that the later count of
  // keyed voices finds the bent chord alone.
  const auto pitches = [this](std::initializer_list<uint16_t> notes) {
    for (uint16_t note : notes) noteOn(0, note);
    std::set<int> result;
    for (int voice : keyedVoices()) result.insert(pitchOf(voice));
    for (uint16_t note : notes) noteOff(0, note);
    return result;
  };
  const std::set<int> octaveUp = pitches({72, 76, 79});

  // Registered parameter 0/0 is the pitch bend range. It has to be selected before the data entry,
  // whose coarse value counts semitones and whose fine value counts cents.
  control(0, controller::Registered, 0);
  control(0, controller::RegisteredFine, 0);
  control(0, controller::DataEntry, 12);
  control(0, controller::DataEntryFine, 0);
  for (uint16_t note : {60, 64, 67}) noteOn(0, note);
  ASSERT_EQ(driver.sharedPitchBend(0, BendMaximum), 0);
  std::set<int> bent;
  for (int voice : keyedVoices()) bent.insert(pitchOf(voice));
  // 60, 64 and 67 raised by 12 are 72, 76 and 79. The sets hold block and F-number, so the bent
  // notes must end on the same register values as the played ones.
  EXPECT_EQ(bent, octaveUp);
}

TEST_F(SharedVoicesTest, DataEntryWithTheNullParameterOrAnotherChangesNoBendRange) {
  openShared(false);
  noteOn(0, 60);
  const int voice = lastKeyed();
  ASSERT_EQ(driver.sharedPitchBend(0, BendMaximum), 0);
  // The pitch at full bend with the range the channel starts with, kept as the yardstick for both
  // cases below.
  const int twoUp = pitchOf(voice);
  // 127/127 is the null parameter, which makes data entry act on nothing; 0/1 is fine tuning, a
  // real parameter other than the bend range.
  for (auto [msb, lsb] : {std::pair{127, 127}, std::pair{0, 1}}) {
    control(0, controller::Registered, msb);
    control(0, controller::RegisteredFine, lsb);
    control(0, controller::DataEntry, 12);
    // The bend is sent again because a wrongly changed range might show only when the next bend is
    // worked out.
    ASSERT_EQ(driver.sharedPitchBend(0, BendMaximum), 0);
    EXPECT_EQ(pitchOf(voice), twoUp) << msb << "/" << lsb;
  }
}

TEST_F(SharedVoicesTest, AllNotesOffReleasesTheChannelAndAllSoundOffSilencesIt) {
  openShared(false);
  for (uint16_t note : {60, 64, 67}) noteOn(0, note);
  noteOn(1, 48);
  control(0, controller::AllNotesOff, 0);
  EXPECT_EQ(keyedVoices().size(), 1u) << "channel 1 plays on";

  // The channel has no keyed note left, so a new one is needed to show what the second controller
  // does.
  noteOn(0, 60);
  const int voice = lastKeyed();
  control(0, controller::AllSoundOff, 0);
  EXPECT_EQ(keyedVoices().size(), 1u);
  // Lifting the key alone would leave the release ringing; full attenuation is what makes the
  // voice silent at once.
  EXPECT_EQ(carrierLevel(voice), 63);
}

TEST_F(SharedVoicesTest, ResetAllControllersCentresTheBendAndLiftsThePedal) {
  openShared(false);
  noteOn(0, 60);
  const int voice = lastKeyed();
  const int unbent = pitchOf(voice);
  control(0, controller::SustainPedal, 127);
  // A bend of 0 is the lowest value, so the voice is off its pitch before the reset.
  ASSERT_EQ(driver.sharedPitchBend(0, 0), 0);
  // Under the pedal this leaves the key down. The reset therefore has to release the voice itself,
  // with no further note-off to help it.
  noteOff(0, 60);
  control(0, controller::ResetAllControllers, 0);
  EXPECT_EQ(pitchOf(voice), unbent);
  EXPECT_TRUE(keyedVoices().empty());
}

// Fills the nine voices: `first` notes on channel 0, the rest on channel 1, oldest first.
struct StealCase {
  // Becomes the suffix of the test's name, so it must be unique and hold nothing but letters,
  // digits and underscores.
  const char* name;
  // The other 9 - onChannel0 notes go to channel 1: 6 makes channel 0 the busier one, 3 makes
  // channel 1 so.
  int onChannel0;
  bool pedalOnChannel1;  // channel 1's notes are released under the pedal
  int stolenNote;        // index of the note, in the order played, whose voice is taken
};

class StealingTest : public SharedVoicesTest, public testing::WithParamInterface<StealCase> {};

// Nine notes fill the nine voices and a tenth, from a third channel, forces a choice. voiceOfNote
// turns the stolen voice back into the index of its note.
TEST_P(StealingTest, TakesTheVoiceTheRuleNames) {
  const StealCase& c = GetParam();
  openShared(false);
  if (c.pedalOnChannel1) control(1, controller::SustainPedal, 127);
  std::vector<int> voiceOfNote;
  for (int n = 0; n < 9; ++n) {
    const uint16_t channel = n < c.onChannel0 ? 0 : 1;
    // Notes 40 to 48 are all different, so none restarts another's voice and each note-off finds
    // its own note.
    noteOn(channel, static_cast<uint16_t>(40 + n));
    voiceOfNote.push_back(lastKeyed());
  }
  if (c.pedalOnChannel1) {
    for (int n = c.onChannel0; n < 9; ++n) noteOff(1, static_cast<uint16_t>(40 + n));
  }
  // Holds in the pedal case too, because the pedal keeps the released notes keyed. With a free
  // voice nothing would be stolen and the case would prove nothing.
  ASSERT_EQ(keyedVoices().size(), 9u);
  EXPECT_EQ(driver.notesCutShort(), 0u);
  cardLog.clearLog();
  noteOn(2, 80);
  EXPECT_EQ(lastKeyed(), voiceOfNote[c.stolenNote]);
  EXPECT_EQ(driver.notesCutShort(), 1u);
}

// In the first case channel 0 has notes 0 to 5, so its oldest, 0, goes. In the second, channel 1
// has notes 3 to 8 and loses 3 although 0 is older. In the third, note 6 goes because the pedal
// alone holds it, although channel 0 has more voices and older notes.
INSTANTIATE_TEST_SUITE_P(AllVoicesBusy, StealingTest,
                         testing::Values(StealCase{"OldestOfTheBusiestChannel", 6, false, 0},
                                         StealCase{"BusiestChannelEvenIfYounger", 3, false, 3},
                                         StealCase{"PedalHeldNotesFirst", 6, true, 6}),
                         [](const testing::TestParamInfo<StealCase>& param) {
                           return param.param.name;
                         });

TEST_F(SharedVoicesTest, AHeldNoteThatDiedAwayGivesUpItsVoiceWithoutBeingCutShort) {
  struct Case {
    uint16_t program;
    bool diesAway;
  };
  for (const Case c : {Case{0, true}, Case{16, false}}) {
    const InstrumentRecord& record = GenmidiBank.melodic[c.program].first.record;
    // Checks the bank before relying on it: the case needs one instrument that fades under a held
    // key and one that does not.
    ASSERT_EQ(record.op2(Parameter::Sustaining) == 0, c.diesAway)
        << "program " << c.program << " no longer has the envelope this case needs";
    openShared(false);
    // Channel 0 holds the most voices, with an organ that sounds as long as its keys are down.
    ASSERT_EQ(driver.sharedProgramChange(0, 16), 0);
    ASSERT_EQ(driver.sharedProgramChange(1, c.program), 0);
    std::vector<int> organ;
    // Five organ notes here and four notes below fill all nine voices and leave channel 0 the
    // busiest, 5 to 4.
    for (uint16_t note = 30; note < 35; ++note) {
      noteOn(0, note);
      organ.push_back(lastKeyed());
    }
    std::vector<int> other;
    for (uint16_t note = 40; note < 44; ++note) {
      noteOn(1, note);
      other.push_back(lastKeyed());
    }
    // No note is released and no event is sent meanwhile, so the driver has to judge from the time
    // passed whether a held note has died away.
    machine.advanceBy(platform::clocksFromSeconds(60));
    noteOn(2, 80);
    if (c.diesAway) {
      EXPECT_EQ(lastKeyed(), other[0]) << "the oldest note that died away";
      EXPECT_EQ(driver.notesCutShort(), 0u);
    } else {
      EXPECT_EQ(lastKeyed(), organ[0]) << "the oldest note of the busiest channel";
      EXPECT_EQ(driver.notesCutShort(), 1u);
    }
  }
}

TEST_F(SharedVoicesTest, AStruckDrumPastItsDecayIsATailAndInItsDecayANote) {
  // The acoustic snare does not hold: its decay to the sustain level takes about 0.29 s, its fall
  // from there to silence about 0.33 s more.
  const InstrumentRecord& snare = GenmidiBank.drums[38 - FirstDrumKey].first.record;
  // The two times tested lie on either side of the decay only with these envelope values, so
  // another envelope in the bank stops the test here.
  ASSERT_EQ(snare.op2(Parameter::Sustaining), 0);
  ASSERT_EQ(snare.op2(Parameter::Decay), 7);
  ASSERT_EQ(snare.op2(Parameter::SustainLevel), 15);
  struct Case {
    double secondsAfterTheStroke;
    bool takesTheSnare;
  };
  // At 0.1 s the snare is within its 0.29 s decay and counts as a note, so an organ note is cut.
  // At 0.4 s it is past the decay but short of the 0.62 s to silence, and its voice may go.
  for (const Case c : {Case{0.1, false}, Case{0.4, true}}) {
    SCOPED_TRACE(testing::Message() << c.secondsAfterTheStroke << " s after the stroke");
    // Has to start the count of cut notes afresh: the first case ends at 1 and the second expects
    // 0.
    openShared(false);
    ASSERT_EQ(driver.sharedProgramChange(0, 16), 0);  // an organ, which holds while keyed
    std::vector<int> organ;
    // Eight organ notes and the snare make nine, so the next note finds no free voice.
    for (uint16_t note = 30; note < 38; ++note) {
      noteOn(0, note);
      organ.push_back(lastKeyed());
    }
    noteOn(Drums, 38);
    const int drum = lastKeyed();
    machine.advanceBy(platform::clocksFromSeconds(c.secondsAfterTheStroke));
    noteOn(2, 80);
    EXPECT_EQ(lastKeyed(), c.takesTheSnare ? drum : organ[0]);
    EXPECT_EQ(driver.notesCutShort(), c.takesTheSnare ? 0u : 1u);
  }
}

TEST_F(SharedVoicesTest, AFreeVoiceThatPlayedTheSameInstrumentAndWentQuietIsTakenFirst) {
  openShared(false);
  ASSERT_EQ(driver.sharedProgramChange(1, 40), 0);
  noteOn(0, 60);
  const int piano = lastKeyed();
  noteOn(1, 62);
  const int violin = lastKeyed();
  noteOff(1, 62);  // released before the piano: longest ago
  noteOff(0, 60);
  // Long enough for both releases to end, so that both voices are free and quiet when the next
  // note chooses.
  machine.advanceBy(platform::clocksFromSeconds(60));
  noteOn(0, 64);
  EXPECT_EQ(lastKeyed(), piano) << "the piano's voice needs no load";
  // Channel 2 has no voice of its own yet. The violin's voice was released a minute ago, while the
  // untouched voices count as free for longer.
  noteOn(2, 65);
  EXPECT_NE(lastKeyed(), violin) << "of the other free voices, one never used was released first";
}

// Plays and releases pseudo-random notes on four channels, never more than nine at once, and
// checks that each note-on takes a voice that was not keyed.
TEST_F(SharedVoicesTest, TwoChannelsNotesNeverShareAVoice) {
  openShared(false);
  std::array<std::pair<int, int>, 9> player{};
  player.fill({-1, -1});
  uint32_t seed = 12345;
  // A fixed seed gives the same 400 steps on every run, so a reported step can be found again. The
  // upper half of the seed is used because the low bits of such a generator repeat quickly.
  const auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  std::set<std::pair<int, int>> sounding;
  for (int step = 0; step < 400; ++step) {
    const auto channel = static_cast<uint16_t>(next(4));
    const auto note = static_cast<uint16_t>(50 + next(12));
    // A pair drawn while it sounds is released instead of struck again, which keeps restarts out
    // of this test.
    if (sounding.count({channel, note}) != 0) {
      noteOff(channel, note);
      sounding.erase({channel, note});
      continue;
    }
    if (sounding.size() >= 9) continue;  // no free voice: stealing is tested on its own
    const std::set<int> before = keyedVoices();
    cardLog.clearLog();
    noteOn(channel, note);
    const int voice = lastKeyed();
    EXPECT_EQ(before.count(voice), 0u) << "step " << step << ": a sounding voice was taken";
    sounding.insert({channel, note});
    // Equal counts after each note-on also show that earlier note-offs freed their voices and that
    // no two notes landed on one.
    EXPECT_EQ(keyedVoices().size(), sounding.size()) << "step " << step;
  }
  EXPECT_EQ(driver.notesCutShort(), 0u);
}

TEST_F(SharedVoicesTest, AHiHatEndsTheChannelsOtherHiHatAndTakesItsVoice) {
  struct Case {
    uint8_t first;
    uint8_t second;
    bool sameVoice;
  };
  // Keys 42, 44 and 46 are the closed, pedal and open hi-hat, and 80 and 81 the mute and open
  // triangle, another such group. The snare, 38, belongs to neither.
  for (const Case& c : {Case{42, 46, true}, Case{46, 44, true}, Case{42, 38, false},
                        Case{80, 81, true}, Case{42, 42, true}}) {
    SCOPED_TRACE(testing::Message() << "keys " << int{c.first} << " then " << int{c.second});
    openShared(false);
    noteOn(Drums, c.first);
    const int firstVoice = lastKeyed();
    noteOn(Drums, c.second);
    EXPECT_EQ(lastKeyed() == firstVoice, c.sameVoice);
    EXPECT_EQ(driver.notesCutShort(), 0u);
    // Striking 42 after 42 reuses the voice as a restart of the same key, so it does not count as
    // a drum ended by its group.
    EXPECT_EQ(driver.drumsEndedByTheirGroup(), c.sameVoice && c.first != c.second ? 1u : 0u);
  }
  openShared(false);
  // The same number as the closed hi-hat, but on a melodic channel, where it is a pitch.
  noteOn(0, 42);
  const int melodic = lastKeyed();
  noteOn(Drums, 46);
  EXPECT_NE(lastKeyed(), melodic) << "a melodic channel's note is no hi-hat";
}

TEST_F(SharedVoicesTest, ADrumKeyPlaysItsDrumAtItsFixedNote) {
  openShared(false);
  for (uint8_t key : {35, 36, 38, 42, 49, 81}) {
    SCOPED_TRACE(testing::Message() << "key " << int{key});
    const BankInstrument& drum = GenmidiBank.drums[key - FirstDrumKey];
    // A drum with a fixed pitch ignores its key; another sounds at its key plus the instrument's
    // offset.
    const int played = drum.fixedPitch ? drum.fixedNote : key + drum.first.noteOffset;
    // The same drum instrument on a melodic channel, at the note it should sound.
    noteOn(Drums, key);
    const int voice = lastKeyed();
    const auto image = registers();
    const InstrumentRecord& record = drum.first.record;
    EXPECT_EQ(image[0x60 + CarrierOffset[voice]],
              record.op2(Parameter::Attack) << 4 | record.op2(Parameter::Decay));
    EXPECT_EQ(image[0x80 + CarrierOffset[voice]],
              record.op2(Parameter::SustainLevel) << 4 | record.op2(Parameter::Release));
    const int drumPitch = pitchOf(voice);
    noteOff(Drums, key);
    ASSERT_EQ(driver.sharedPitchBend(0, BendCentre), 0);
    // Takes off the melodic instrument's own offset so that it cancels out. For a drum at 50 and
    // an offset of -12 the note sent is 62, which sounds at 50.
    noteOn(0, static_cast<uint16_t>(played - GenmidiBank.melodic[0].first.noteOffset));
    EXPECT_EQ(pitchOf(lastKeyed()), drumPitch);
    noteOff(0, static_cast<uint16_t>(played - GenmidiBank.melodic[0].first.noteOffset));
  }
  cardLog.clearLog();
  // 34 and 82 lie just outside the keys 35 to 81 tried above.
  noteOn(Drums, 34);
  noteOn(Drums, 82);
  EXPECT_TRUE(keyedVoices().empty()) << "keys without a drum play nothing";
}

TEST_F(SharedVoicesTest, DeviceThreeSharesSixVoicesAndPlaysThePercussionChannelOnTheRhythm) {
  openShared(true);
  for (uint16_t note = 60; note < 68; ++note) noteOn(0, note);
  const std::set<int> keyed = keyedVoices();
  ASSERT_FALSE(keyed.empty());
  EXPECT_LE(*keyed.rbegin(), 5) << "voices 6 to 8 belong to the rhythm instruments";
  EXPECT_EQ(keyed.size(), 6u);
  // Eight notes on six voices: the seventh and the eighth each cut one short.
  EXPECT_EQ(driver.notesCutShort(), 2u);
  noteOn(Drums, 36);
  // In 0xBD, 0x20 is the rhythm mode, 0x10 the bass drum and 0x01 the hi-hat. The mask leaves out
  // the two depth bits on top.
  EXPECT_EQ(registers()[0xBD] & 0x3F, 0x30) << "rhythm mode and the bass drum";
  noteOn(Drums, 42);
  EXPECT_EQ(registers()[0xBD] & 0x3F, 0x31) << "and the hi-hat";
  noteOff(Drums, 36);
  EXPECT_EQ(registers()[0xBD] & 0x3F, 0x21);
}

TEST_F(SharedVoicesTest, AChannelLevelOfZeroMutesEveryVoiceOfTheChannelDrumsIncluded) {
  for (bool percussive : {false, true}) {
    SCOPED_TRACE(percussive ? "device 3" : "device 2");
    openShared(percussive);
    for (uint16_t note : {60, 64}) noteOn(0, note);
    noteOn(Drums, 38);
    noteOn(Drums, 42);
    // As pause and the volume slider send it.
    ASSERT_EQ(driver.sharedSetLevel(0, 0, 0), 0);
    ASSERT_EQ(driver.sharedSetLevel(Drums, 0, 0), 0);
    const auto image = registers();
    if (!percussive) {
      for (int voice : keyedVoices()) EXPECT_EQ(carrierLevel(voice), 63) << "voice " << voice;
      // Two notes and two drums: muting lowers levels but leaves the keys down.
      EXPECT_EQ(keyedVoices().size(), 4u);
    } else {
      for (int voice : keyedVoices()) EXPECT_EQ(carrierLevel(voice), 63) << "voice " << voice;
      EXPECT_EQ(image[0x54] & 0x3F, 63) << "the snare drum's operator";
      // The hi-hat sounds on voice 7's first operator, 0x11, so carrierLevel would not show it.
      EXPECT_EQ(image[0x51] & 0x3F, 63) << "the hi-hat's operator";
    }
  }
}

TEST_F(SharedVoicesTest, TheMt32MapPlaysTheGeneralMidiInstrumentItsTableTakesAsNearest) {
  struct Case {
    uint16_t mt32Program;
    uint16_t generalMidi;
  };
  constexpr std::array<Case, 4> Cases = {{{0, 0}, {28, 38}, {32, 88}, {123, 47}}};
  // Chosen before the open, so the map has to outlast both the open and the reset in openShared.
  ASSERT_TRUE(driver.AdlibSelectPatchMap(1).has_value());
  openShared(false);
  for (const Case& c : Cases) {
    SCOPED_TRACE(testing::Message() << "MT-32 program " << c.mt32Program);
    ASSERT_EQ(driver.sharedProgramChange(0, c.mt32Program), 0);
    noteOn(0, 60);
    const int voice = lastKeyed();
    const InstrumentRecord& record = GenmidiBank.melodic[c.generalMidi].first.record;
    EXPECT_EQ(registers()[0x80 + CarrierOffset[voice]],
              record.op2(Parameter::SustainLevel) << 4 | record.op2(Parameter::Release));
    EXPECT_EQ(registers()[0x60 + CarrierOffset[voice]],
              record.op2(Parameter::Attack) << 4 | record.op2(Parameter::Decay));
    noteOff(0, 60);
  }
  ASSERT_TRUE(driver.AdlibSelectPatchMap(0).has_value());
}

TEST(SharedVoicesSong, TheRhythmChannelsOfACmfFileSoundFromItsStart) {
  struct Case {
    uint16_t device;
    bool rhythmKeys;  // the rhythm instruments are keyed, else melodic voices
  };
  for (const Case c : {Case{3, true}, Case{2, false}}) {
    SCOPED_TRACE(testing::Message() << "device " << c.device);
    const test_support::PlayedSong song =
        test_support::playOnMachine(test_support::corpusFile("cmf/2.CMF"), c.device, 0);
    ASSERT_EQ(song.openStatus, 0);
    // front() below needs at least one write.
    ASSERT_FALSE(song.writes.empty());
    const uint64_t start = song.writes.front().clock;
    int keys = 0;
    std::array<uint8_t, 256> shadow{};
    for (const platform::OplWrite& write : song.writes) {
      if (write.clock - start > platform::clocksFromSeconds(4)) break;
      // Keeps the bits that go from 0 to 1, so a key is counted once however often its register is
      // rewritten. From 0x30 to 0x31 in 0xBD one bit rises; writing 0x31 again adds none.
      const uint8_t rose = static_cast<uint8_t>(write.value & ~shadow[write.reg]);
      // One write can strike several drums, hence the bit count. The mask 0x1F keeps the rhythm
      // mode bit from counting as a drum.
      if (c.rhythmKeys && write.reg == 0xBD) keys += std::popcount(unsigned{rose & 0x1Fu});
      if (!c.rhythmKeys && write.reg >= 0xB0 && write.reg <= 0xB8 && (rose & 0x20)) ++keys;
      shadow[write.reg] = write.value;
    }
    EXPECT_GT(keys, 10);
  }
}

}  // namespace
}  // namespace adlib::test
