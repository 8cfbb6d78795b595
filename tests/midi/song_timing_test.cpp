// Songs played from the timer interrupt on a machine whose clock runs: each lasts what its tempo
// map says, whatever its division.

#include <gtest/gtest.h>

#include <vector>

#include "platform/machine_clock.h"
#include "tests/support/played_song.h"
#include "tools/song_builder/song_builder.h"

namespace midi_test {
namespace {

// Twelve quarters of notes on channel 0; the tempo is `base` for four of them, three quarters of
// it for the next four and half of it for the last four. The length by that map: 9 x base.
std::vector<uint8_t> tempoMapSong(uint16_t division, uint32_t base) {
  song_builder::Smf smf(1, division);
  const uint32_t four = 4u * division;
  smf.addTrack().tempo(0, base).tempo(four, base / 4 * 3).tempo(four, base / 2).endOfTrack(four);
  song_builder::Track& notes = smf.addTrack();
  for (int quarter = 0; quarter < 12; ++quarter) {
    notes.noteOn(0, 0, 60, 100).noteOff(division, 0, 60);
  }
  notes.endOfTrack();
  return smf.bytes();
}

// The machine time of every key-on of voice 0, from the start of play.
std::vector<uint64_t> keyOnTimes(const test_support::PlayedSong& song, uint64_t start) {
  std::vector<uint64_t> times;
  bool keyed = false;
  for (const platform::OplWrite& write : song.writes) {
    if (write.reg != 0xB0) continue;
    const bool on = (write.value & 0x20) != 0;
    if (on && !keyed) times.push_back(write.clock - start);
    keyed = on;
  }
  return times;
}

TEST(SongTiming, ASongLastsWhatItsTempoMapSaysAtEveryDivision) {
  struct Case {
    uint16_t division;
    uint32_t base;  // microseconds per quarter
  };
  const Case cases[] = {{96, 500000},    {960, 500000}, {1024, 500000}, {600, 500000},
                        {19200, 500000}, {24, 500000},  {24, 2500000},  {1, 500000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "division " << c.division << ", " << c.base);
    const test_support::PlayedSong song =
        test_support::playOnMachine(tempoMapSong(c.division, c.base), 0, 0);
    ASSERT_TRUE(song.stopped);
    EXPECT_EQ(uint32_t{song.info.songPosition}, 12u * c.division) << "the file's own ticks";
    const double expected = 9.0 * c.base / 1e6;
    const double firstTick = c.base / 1e6 / c.division;
    EXPECT_NEAR(platform::secondsFromClocks(song.playClocks), expected,
                expected * 0.001 + firstTick);
  }
}

TEST(SongTiming, ACmfBelowTheSmallestDivisionKeepsItsTicksPerSecond) {
  // As MICHAELD.CMF: 44 ticks per quarter, 96 per second.
  song_builder::Cmf cmf(44, 96);
  cmf.instrument({});
  for (int quarter = 0; quarter < 12; ++quarter) {
    cmf.music().noteOn(0, 0, 60, 100).noteOff(44, 0, 60);
  }
  cmf.music().endOfTrack();
  const test_support::PlayedSong song = test_support::playOnMachine(cmf.bytes(), 0, 0);
  ASSERT_TRUE(song.stopped);
  EXPECT_EQ(song.info.division, 44);
  const double expected = 12.0 * 44 / 96;
  EXPECT_NEAR(platform::secondsFromClocks(song.playClocks), expected, expected * 0.001 + 1.0 / 96);
}

TEST(SongTiming, AtDivision96EveryEventFallsOnItsOwnInterrupt) {
  // One interrupt per tick at the divisors 6218 (120 BPM) and 8283 (90 BPM), as ever.
  song_builder::Smf smf(0, 96);
  smf.addTrack()
      .noteOn(0, 0, 60, 100)
      .noteOff(96, 0, 60)
      .noteOn(0, 0, 62, 100)
      .tempo(48, 666666)
      .noteOff(48, 0, 62)
      .noteOn(0, 0, 64, 100)
      .noteOff(96, 0, 64)
      .endOfTrack();
  const test_support::PlayedSong song = test_support::playOnMachine(smf.bytes(), 0, 0);
  ASSERT_TRUE(song.stopped);
  const std::vector<uint64_t> times = keyOnTimes(song, 0);
  ASSERT_EQ(times.size(), 3u);
  EXPECT_EQ(times[1] - times[0], 96u * 6218);
  EXPECT_EQ(times[2] - times[1], 48u * 6218 + 48u * 8283);
}

}  // namespace
}  // namespace midi_test
