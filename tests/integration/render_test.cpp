// --render and --capture: the sound of a run in WAV or FLAC, its register log in VGM.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/machine_clock.h"
#include "platform/output/fade_out.h"
#include "tests/integration/run_ploven.h"
#include "tests/support/played_song.h"
#include "tests/support/scratch_folder.h"

namespace integration {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> fileBytes(const fs::path& path) {
  return test_support::ScratchFolder::bytes(path.string());
}

struct Sound {
  double seconds = 0;
  int16_t peak = 0;
  int rate = 0;
  std::vector<int16_t> samples;  // mono
};

// The RMS level, in dB below full scale, of `count` samples that end `endsBefore` before the end.
double TailLevel(const Sound& sound, size_t count, size_t endsBefore = 0) {
  const size_t end = sound.samples.size() - endsBefore;
  double sum = 0;
  for (size_t i = end - count; i < end; ++i) {
    const double sample = sound.samples[i];
    sum += sample * sample;
  }
  const double rms = std::sqrt(sum / static_cast<double>(count)) / 32768;
  return rms > 0 ? 20 * std::log10(rms) : -200;
}

Sound readSound(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<int16_t> samples(static_cast<size_t>(info.frames * info.channels));
  sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  Sound sound;
  sound.seconds = static_cast<double>(info.frames) / info.samplerate;
  sound.rate = info.samplerate;
  for (int16_t s : samples)
    sound.peak = std::max<int16_t>(sound.peak, static_cast<int16_t>(std::abs(s)));
  sound.samples = std::move(samples);
  return sound;
}

// The song's length in real time as the timer plays it: from the start of playback to the
// interrupt that stops it, on a machine of its own.
// How long the song plays to its last event, and how long its notes then ring.
struct Played {
  double seconds;
  double ringSeconds;
};
Played playedSeconds(const std::string& file, uint16_t device, uint16_t percussion) {
  const test_support::PlayedSong played =
      test_support::playOnMachine(fileBytes(file), device, percussion);
  EXPECT_EQ(played.openStatus, 0);
  EXPECT_EQ(played.playStatus, 0);
  return {platform::secondsFromClocks(played.playClocks), played.ringMilliseconds / 1000.0};
}

// The player counts a ring in BIOS ticks, whole ones and one more.
constexpr double TickSeconds = 65536.0 / 1'193'182;

class Render : public ::testing::Test {
 protected:
  test_support::ScratchFolder scratch_;
  const fs::path& dir_ = scratch_.root();
};

TEST_F(Render, TheSoundFileLastsAsLongAsTheSongAndIsTheSameEveryTime) {
  struct Case {
    const char* song;
    std::vector<std::string> options;
    uint16_t device;
    uint16_t percussion;
    const char* file;
    bool rings;  // devices 2 and 3 let the last notes ring; 0 and 1 end with the song
  };
  const Case cases[] = {
      {"mid/GRABBAG.MID", {"/d1", "/mgm", "/p9"}, 1, 9, "grabbag.wav", false},
      {"cmf/SNDTRACK.CMF", {"/d0"}, 0, 0, "sndtrack.flac", false},
      {"mid/GRABBAG.MID", {"/d3", "/mgm", "/p9"}, 3, 9, "grabbag3.wav", true},
  };
  for (const Case& c : cases) {
    const std::string song = std::string(PLOVEN_CORPUS_DIR) + "/" + c.song;
    const fs::path out = dir_ / c.file;
    const fs::path vgm = dir_ / (std::string(c.file) + ".vgm");
    std::vector<std::string> arguments{"--render=" + out.string(), "--capture=" + vgm.string(),
                                       song};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    const ProgramRun first = runPloven(arguments);
    ASSERT_EQ(first.exitCode, 0) << c.song << ": " << first.err;
    EXPECT_EQ(first.out, "PLOVEN: 0 \n");
    EXPECT_NE(first.err.find("ploven: 1 song, "), std::string::npos) << first.err;
    const Sound sound = readSound(out);
    const Played played = playedSeconds(song, c.device, c.percussion);
    if (c.rings) {
      // The song to its last event, then the ring of its last notes.
      EXPECT_GT(played.ringSeconds, 0.1) << c.song;
      EXPECT_GE(sound.seconds, played.seconds + played.ringSeconds) << c.song;
      EXPECT_LE(sound.seconds, played.seconds + played.ringSeconds + 2 * TickSeconds) << c.song;
    } else {
      EXPECT_EQ(played.ringSeconds, 0) << c.song;
      EXPECT_NEAR(sound.seconds, played.seconds, 0.005) << c.song;
    }
    EXPECT_GT(sound.peak, 1000) << c.song << " is not silent";

    const std::vector<uint8_t> firstSound = fileBytes(out);
    const std::vector<uint8_t> firstLog = fileBytes(vgm);
    const ProgramRun second = runPloven(arguments);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(fileBytes(out) == firstSound) << c.song << ": same command, same sound bytes";
    EXPECT_TRUE(fileBytes(vgm) == firstLog) << c.song << ": same command, same VGM bytes";
    ASSERT_GE(firstLog.size(), 0x40u);
    EXPECT_TRUE(std::equal(firstLog.begin(), firstLog.begin() + 4, "Vgm "));
  }
}

TEST_F(Render, ASongThatPlaysToItsEndRingsOutToSilenceOnTheDevicesThatShareVoices) {
  // These stop at their last note-offs with notes still sounding: the devices that share voices
  // let them ring out, devices 0 and 1 silence the card at once (TEST16 at about -21 dBFS).
  struct Case {
    const char* song;
    std::vector<std::string> options;
    bool rings;
  };
  const Case cases[] = {
      {"mid/TEST16.MID", {"/d3", "/mgm", "/p9"}, true},
      {"mid/GRABBAG.MID", {"/d2", "/mgm", "/p9"}, true},
      {"mid/GRABBAG.MID", {"/d3", "/mgm", "/p9"}, true},
      {"mid/freedoom_e2m5.mid", {"/d3", "/mgm", "/p9"}, true},
      {"mid/freedoom_e2m5.mid", {"/d2", "/mgm"}, true},
      {"mid/TEST16.MID", {"/d1", "/mgm", "/p9"}, false},
  };
  for (const Case& c : cases) {
    for (const char* core : {"--opl=nuked", "--opl=mame"}) {
      SCOPED_TRACE(std::string(c.song) + " " + c.options[0] + " " + core);
      const fs::path out = dir_ / "ring.wav";
      std::vector<std::string> arguments{core, "--render=" + out.string(),
                                         std::string(PLOVEN_CORPUS_DIR) + "/" + c.song};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      const ProgramRun run = runPloven(arguments);
      ASSERT_EQ(run.exitCode, 0) << run.err;
      const Sound sound = readSound(out);
      const auto tenMilliseconds = static_cast<size_t>(sound.rate / 100);
      ASSERT_GT(sound.samples.size(), 5 * tenMilliseconds);
      if (!c.rings) {
        EXPECT_GT(TailLevel(sound, tenMilliseconds), -40.0) << "silenced as the song ends";
        continue;
      }
      EXPECT_LT(TailLevel(sound, tenMilliseconds), -60.0);
      // The ring decays through the last 50 ms: none of its 10 ms is louder than -50 dBFS.
      for (size_t block = 1; block < 5; ++block)
        EXPECT_LT(TailLevel(sound, tenMilliseconds, block * tenMilliseconds), -50.0) << block;
    }
  }
}

// An excerpt is the very samples a whole render has in that stretch, the machine having played
// from the start; its edges are the list's own start and end.
TEST_F(Render, AnExcerptIsThatStretchOfTheWholeRenderSampleForSample) {
  const std::string song = std::string(PLOVEN_CORPUS_DIR) + "/mid/GRABBAG.MID";
  const fs::path whole = dir_ / "whole.wav";
  ASSERT_EQ(runPloven({"--render=" + whole.string(), song, "/d1"}).exitCode, 0);
  const Sound full = readSound(whole);
  ASSERT_GT(full.seconds, 50);
  const size_t rate = static_cast<size_t>(full.rate);
  struct Case {
    std::vector<std::string> options;
    size_t from;  // seconds
    size_t to;    // seconds; 0: the end of the song
  };
  const Case cases[] = {
      {{"--start=30", "--end=45"}, 30, 45},
      {{"--start=0:30", "--end=0:45"}, 30, 45},
      {{"--start=0", "--end=10"}, 0, 10},
      {{"--start=50", "--end=20:00"}, 50, 0},
      {{"--end=5"}, 0, 5},
  };
  for (const Case& c : cases) {
    const fs::path out = dir_ / "excerpt.wav";
    std::vector<std::string> arguments{"--render=" + out.string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {song, "/d1"});
    const ProgramRun run = runPloven(arguments);
    ASSERT_EQ(run.exitCode, 0) << c.options[0] << ": " << run.err;
    const Sound excerpt = readSound(out);
    const size_t end = c.to == 0 ? full.samples.size() : c.to * rate;
    ASSERT_EQ(excerpt.samples.size(), end - c.from * rate) << c.options[0];
    EXPECT_TRUE(std::equal(excerpt.samples.begin(), excerpt.samples.end(),
                           full.samples.begin() + static_cast<ptrdiff_t>(c.from * rate)))
        << c.options[0];
  }
  // Past the excerpt's end the run stops: the list's second song never starts.
  const ProgramRun twice = runPloven(
      {"--render=" + (dir_ / "excerpt.wav").string(), "--end=5", song, song, "/d1"});
  EXPECT_EQ(twice.exitCode, 0) << twice.err;
  EXPECT_NE(twice.err.find("1 song, 0:05.000 of sound"), std::string::npos) << twice.err;
  const ProgramRun refused = runPloven(
      {"--render=" + (dir_ / "none.wav").string(), "--start=45", "--end=30", song, "/d1"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("--start=45 s is not before --end=30 s"), std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(dir_ / "none.wav"));
}

// --fade: a run cut short ends in a ramp to silence over its last seconds, each sample the whole
// render's times the ramp, and every sample before the ramp is the whole render's own. Where the
// end is known ahead (--end, the guard) the ramp comes before it; Alt-X starts it and ends the run
// once it is done. A list that ends before the fade would begin keeps its ending.
TEST_F(Render, AFadeRampsTheLastSecondsOfARunCutShortAndLeavesTheRestAsItWas) {
  const std::string song = std::string(PLOVEN_CORPUS_DIR) + "/mid/GRABBAG.MID";
  const fs::path whole = dir_ / "whole.wav";
  ASSERT_EQ(runPloven({"--render=" + whole.string(), song, "/d1"}).exitCode, 0);
  const Sound full = readSound(whole);
  ASSERT_GT(full.seconds, 60);
  const size_t rate = static_cast<size_t>(full.rate);
  struct Case {
    std::vector<std::string> options;
    size_t from;         // seconds of the whole render where the file begins
    double shortest;     // the file's length in seconds, at least
    double longest;      // and at most; 0: the rest of the whole render
    double rampSeconds;  // at the file's end; 0: none
  };
  const Case cases[] = {
      {{"--start=30", "--end=45", "--fade=5"}, 30, 15, 15, 5},
      {{"--start=0:30", "--end=0:33", "--fade=5"}, 30, 3, 3, 3},  // from the excerpt's start
      {{"--start=30", "--end=45", "--fade=0"}, 30, 15, 15, 0},
      // The guard counts from the start of the run, the file from the start of the music.
      {{"--max-time=20", "--fade=5"}, 0, 19.9, 20, 5},
      {{"--keys=wait:20 alt-x", "--fade=5"}, 0, 24.9, 25.1, 5},
      {{"--end=20:00", "--fade=5"}, 0, 0, 0, 0},
      {{"--max-time=100", "--fade=5"}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string what = c.options[0] + " " + c.options.back();
    const fs::path out = dir_ / "faded.wav";
    std::vector<std::string> arguments{"--render=" + out.string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {song, "/d1"});
    const ProgramRun run = runPloven(arguments);
    ASSERT_EQ(run.exitCode, 0) << what << ": " << run.err;
    const Sound faded = readSound(out);
    const size_t length = faded.samples.size();
    if (c.longest == 0) {
      EXPECT_EQ(length, full.samples.size() - c.from * rate) << what;
    } else {
      EXPECT_GE(faded.seconds, c.shortest) << what;
      EXPECT_LE(faded.seconds, c.longest) << what;
    }
    ASSERT_LE(c.from * rate + length, full.samples.size()) << what;
    const auto ramp = static_cast<size_t>(std::llround(c.rampSeconds * full.rate));
    ASSERT_LE(ramp, length) << what;
    for (size_t i = 0; i < length; ++i) {
      const int16_t unfaded = full.samples[c.from * rate + i];
      const int16_t expected =
          i < length - ramp
              ? unfaded
              : platform::FadeOut::scaled(unfaded, platform::FadeOut::gainAt(length - i, ramp));
      ASSERT_EQ(faded.samples[i], expected) << what << ": sample " << i << " of " << length;
    }
    if (ramp > 0) {
      EXPECT_LT(TailLevel(faded, rate / 10), -80) << what << ": the last 0.1 s";
    }
  }
}

TEST_F(Render, AnUnwritableOrUnknownFileEndsAtOnce) {
  const std::string song = PLOVEN_CORPUS_DIR "/mid/TEST16.MID";
  for (const fs::path& bad : {dir_ / "no-such-folder" / "out.wav", dir_ / "out.mp3"}) {
    const ProgramRun run = runPloven({"--render=" + bad.string(), song, "/d0"});
    EXPECT_EQ(run.exitCode, 2) << bad;
    EXPECT_EQ(run.out, "") << "nothing played";
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(bad));
  }
}

}  // namespace
}  // namespace integration
