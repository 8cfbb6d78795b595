// --stems: a render's channels, each in a file of its own, that add up to the mixed file.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/integration/run_ploven.h"
#include "tests/integration/written_files.h"
#include "tests/support/scratch_folder.h"
#include "tools/song_builder/song_builder.h"

namespace integration {
namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The loudest sample of samples `from` to `to`, in seconds.
int peakBetween(const std::vector<int16_t>& samples, double from, double to, int rate = 44'100) {
  const auto first = static_cast<size_t>(from * rate);
  const auto last = std::min(samples.size(), static_cast<size_t>(to * rate));
  int peak = 0;
  for (size_t i = first; i < last; ++i) peak = std::max(peak, std::abs(int{samples[i]}));
  return peak;
}

// What a silent voice leaves in a stem: the chip's own floor of a step or two, far below a note.
constexpr int SilentPeak = 32;
constexpr int SoundingPeak = 300;

constexpr uint16_t Division = 96;  // at 120 beats a minute a tick is 1/192 s
constexpr double Tick = 0.5 / Division;
constexpr uint32_t NoteStarts = 3 * Division;  // 1.5 s
constexpr uint32_t ChordEnds = 6 * Division;   // 3 s
constexpr uint32_t NoteEnds = 9 * Division;    // 4.5 s

// The largest difference between the mix and its stems added together, in steps.
int largestDifference(const std::vector<int16_t>& mix,
                      const std::vector<std::vector<int16_t>>& stems) {
  int difference = 0;
  for (size_t i = 0; i < mix.size(); ++i) {
    int sum = 0;
    for (const std::vector<int16_t>& stem : stems) sum += stem[i];
    difference = std::max(difference, std::abs(sum - mix[i]));
  }
  return difference;
}

class Stems : public ::testing::Test {
 protected:
  // Channel 1 holds a chord of nine notes from the start to ChordEnds; channel 2 plays a note from
  // NoteStarts to NoteEnds. Its file's path.
  std::string writeMovingVoice() {
    song_builder::Smf smf(0, Division);
    song_builder::Track& track = smf.addTrack();
    // Organs, which hold while keyed.
    track.tempo(0, 500'000).programChange(0, 0, 16).programChange(0, 1, 19);
    // The chord stays well under full scale.
    for (uint8_t note = 48; note < 48 + 9 * 3; note += 3) track.noteOn(0, 0, note, 64);
    track.noteOn(NoteStarts, 1, 72, 120);
    for (uint8_t note = 48; note < 48 + 9 * 3; note += 3) {
      track.noteOff(note == 48 ? ChordEnds - NoteStarts : 0, 0, note);
    }
    track.noteOff(NoteEnds - ChordEnds, 1, 72);
    track.endOfTrack(Division);
    scratch_.write("MOVE.MID", smf.bytes());
    return (dir_ / "MOVE.MID").string();
  }

  test_support::ScratchFolder scratch_;
  const fs::path& dir_ = scratch_.root();
};

// Device 2 shares the voices: channel 1's nine-note chord takes all of them, and channel 2's
// note, while the chord still sounds, takes one of them from it. From that note on the voice is
// channel 2's: its writes must sound in channel 2's stem only, and what the voice sounded before
// in channel 1's only.
TEST_F(Stems, AVoiceThatPassesToAnotherChannelSoundsInTheStemOfTheChannelItServes) {
  const std::string song = writeMovingVoice();
  const fs::path stems = dir_ / "stems";
  const ProgramRun run = runPloven({"--render=" + (dir_ / "mix.wav").string(),
                                    "--stems=" + stems.string(), song, "/d2", "/mgm"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(namesIn(stems), (std::set<std::string>{"channel00.wav", "channel01.wav"}));
  const std::vector<int16_t> mix = soundSamples(dir_ / "mix.wav");
  const std::vector<int16_t> first = soundSamples(stems / "channel00.wav");
  const std::vector<int16_t> second = soundSamples(stems / "channel01.wav");
  ASSERT_EQ(first.size(), mix.size());
  ASSERT_EQ(second.size(), mix.size());

  EXPECT_LE(largestDifference(mix, {first, second}), 1) << "half a step for each stem at most";

  // Channel 2 is silent until its note, and then sounds.
  EXPECT_LT(peakBetween(second, 0, NoteStarts * Tick - 0.05), SilentPeak);
  EXPECT_GT(peakBetween(second, NoteStarts * Tick + 0.05, NoteEnds * Tick), SoundingPeak);
  // Channel 1 sounds on with the voices it kept, and falls silent after its chord while channel
  // 2's note still sounds on the voice it took.
  EXPECT_GT(peakBetween(first, NoteStarts * Tick + 0.05, ChordEnds * Tick), SoundingPeak);
  EXPECT_LT(peakBetween(first, NoteEnds * Tick - 0.5, NoteEnds * Tick), SilentPeak);
  EXPECT_GT(peakBetween(second, NoteEnds * Tick - 0.5, NoteEnds * Tick), SoundingPeak);
}

// An excerpt with a fade, louder than the limit lets through: each stem is the same stretch, takes
// the mix's gain and limit sample for sample, and fades with it.
TEST_F(Stems, TheStemsOfALimitedFadedExcerptStillAddUpToIt) {
  const std::string song = writeMovingVoice();
  const fs::path stems = dir_ / "stems";
  const ProgramRun run =
      runPloven({"--render=" + (dir_ / "mix.flac").string(), "--stems=" + stems.string(),
                 "--start=1", "--end=4", "--fade=1", "--gain=24", song, "/d2", "/mgm"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(namesIn(stems), (std::set<std::string>{"channel00.flac", "channel01.flac"}));
  const std::vector<int16_t> mix = soundSamples(dir_ / "mix.flac");
  const std::vector<int16_t> first = soundSamples(stems / "channel00.flac");
  const std::vector<int16_t> second = soundSamples(stems / "channel01.flac");
  ASSERT_EQ(mix.size(), 3u * 44'100);
  ASSERT_EQ(first.size(), mix.size());
  ASSERT_EQ(second.size(), mix.size());
  EXPECT_EQ(peakBetween(mix, 0, 3), 29'203) << "the limit acts";
  EXPECT_LE(largestDifference(mix, {first, second}), 2) << "the level's and the fade's rounding";
  EXPECT_LE(peakBetween(first, 2.99, 3) + peakBetween(second, 2.99, 3), 2) << "faded out";
}

TEST_F(Stems, ARunThatCannotSplitItsSoundIsRefusedWithItsReason) {
  const std::string song = std::string(PLOVEN_CORPUS_DIR) + "/mid/GRABBAG.MID";
  const std::string stems = "--stems=" + (dir_ / "stems").string();
  const std::string render = "--render=" + (dir_ / "mix.wav").string();
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  const Case cases[] = {
      {{stems, song, "/d1"}, "--stems splits a render into its channels: add --render=FILE.wav"},
      {{render, stems, "--opl=ken", song, "/d1"}, "allows one at a time"},
      {{"--render-each=" + (dir_ / "each").string(), stems, song, "/d1"}, "--stems"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = runPloven(c.arguments);
    EXPECT_EQ(run.exitCode, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "stems"));
  EXPECT_FALSE(fs::exists(dir_ / "mix.wav"));
}

}  // namespace
}  // namespace integration
