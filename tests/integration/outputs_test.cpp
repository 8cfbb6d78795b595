// What a run's outputs may and may not do: never overwrite an input or another output, never
// damage what the run did not make, stay readable when the run is cut short by a signal, a kill
// or a failed write, and tell the truth in the summary.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

#include "platform/output/loudness_meter.h"
#include "tests/integration/run_ploven.h"
#include "tests/integration/written_files.h"
#include "tests/support/scratch_folder.h"

namespace integration {
namespace {

namespace fs = std::filesystem;

// Starts real ploven processes in a scratch folder and judges them by exit code, messages and the
// bytes left on disk. Where a run must be refused or fail early, contents() is taken before and
// after and the two maps are compared. Renders that finished or were interrupted are read back
// instead: soundSamples gives the sound, and the VGM log's header is read at fixed offsets from
// the raw bytes. The signal test needs a live child, so runAndSignal starts it, waits for its
// output to grow, signals it and collects its status.
const std::string Corpus = PLOVEN_CORPUS_DIR;

void writeText(const fs::path& path, const std::string& text) {
  // The temporary stream flushes and closes at the end of the statement, so a run started next
  // sees the whole text.
  std::ofstream(path, std::ios::binary) << text;
}

int lines(const std::string& text) {
  // Counts newlines, so a last line without one is not counted.
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override { fs::copy_file(Corpus + "/mid/TEST16.MID", dir_ / "song.mid"); }

  // The folder's files and their bytes, to see that a run left them as they were.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
      // A link is recorded by its target instead of being followed; otherwise a link replaced by a
      // regular file with the same bytes would go unnoticed.
      files[entry.path().filename().string()] =
          entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                             : fileText(entry.path());
    }
    return files;
  }

  test_support::ScratchFolder scratch_;
  // Refers into scratch_, so it must stay declared after it: members are initialised in the order
  // of their declaration.
  const fs::path& dir_ = scratch_.root();
};

TEST_F(Outputs, AnOutputThatIsAnInputOrAnotherOutputOrOfTheWrongKindIsRefusedLeavingEveryFile) {
  // With a .wav name this input gets past the check of the output's ending, so the cases using it
  // reach the overwrite check.
  fs::copy_file(dir_ / "song.mid", dir_ / "in.wav");  // a MIDI file with a .wav name
  fs::copy_file(dir_ / "song.mid", dir_ / "tune.vgm");
  fs::create_symlink("tune.vgm", dir_ / "link.vgm");
  writeText(dir_ / "list.rsp", "in.wav /d0\n");
  writeText(dir_ / "old.png", "an earlier picture");
  const struct {
    std::vector<std::string> arguments;
    std::string reason;
  } cases[] = {
      {{"--capture=song.mid", "song.mid", "/d0"}, "must end in .vgm"},
      {{"--headless", "--screenshot=song.mid", "song.mid", "/d0"}, "must end in .png"},
      {{"--headless", "--screenshot=x.jpg", "song.mid", "/d0"}, "must end in .png"},
      {{"--keys=enter shot:k.mid", "song.mid", "/d0"}, "must end in .png"},
      {{"--render=in.wav", "in.wav", "/d0"}, "would overwrite in.wav"},
      {{"--render=IN.WAV", "in.wav", "/d0"}, "would overwrite in.wav"},
      {{"--capture=link.vgm", "tune.vgm", "/d0"}, "would overwrite tune.vgm"},
      {{"--render=in.wav", "@list.rsp"}, "would overwrite in.wav"},
      {{"--render=" + (dir_ / "in.wav").string(), "@list.rsp"}, "would overwrite in.wav"},
      {{"--screenshot=old.png", "--keys=enter shot:old.png", "song.mid", "/d0"},
       "name the same file"},
  };
  // One snapshot serves all the cases, since each must leave the folder exactly as it was. Hidden
  // names are included, so a temporary file left behind also breaks the comparison.
  const std::map<std::string, std::string> before = contents();
  for (const auto& c : cases) {
    const ProgramRun run = runPloven(c.arguments, dir_.string());
    EXPECT_EQ(run.exitCode, 2) << c.arguments[0];
    EXPECT_EQ(run.out, "") << "nothing played";
    EXPECT_EQ(lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(contents(), before) << c.arguments[0] << ": every file as it was";
  }
}

TEST_F(Outputs, AFailedStartOrAFailedSecondOutputLeavesTheEarlierFilesAsTheyWere) {
  writeText(dir_ / "keep.wav", "an earlier render");
  writeText(dir_ / "keep.vgm", "an earlier log");
  // In the first two cases the render's own path is usable and something else fails: the folder of
  // the second output, or the song's name. This shows that keep.wav is not emptied before the rest
  // of the start has succeeded.
  const std::vector<std::vector<std::string>> cases = {
      {"--render=keep.wav", "--capture=" + (dir_ / "no-such" / "x.vgm").string(), "song.mid",
       "/d0"},
      {"--render=keep.wav", "--capture=keep.vgm", "TEST61.MID", "/d0"},  // a typo
      {"--render=keep.wav", "song.mid"},                                 // no /D
  };
  const std::map<std::string, std::string> before = contents();
  for (const std::vector<std::string>& arguments : cases) {
    const ProgramRun run = runPloven(arguments, dir_.string());
    EXPECT_NE(run.exitCode, 0) << arguments[2];
    EXPECT_EQ(contents(), before) << arguments[2] << ": no file changed, none left beside them";
  }
  const ProgramRun missing = runPloven({"--render=keep.wav", "TEST61.MID", "/d0"}, dir_.string());
  EXPECT_NE(missing.err.find("nothing was written"), std::string::npos) << missing.err;
  // A run that wrote nothing must not report a length of zero as if it had made a file.
  EXPECT_EQ(missing.err.find("0:00.000"), std::string::npos) << missing.err;
}

TEST_F(Outputs, TheSummaryCountsSongsAndLoopsAndTheLogIsTagged) {
  const ProgramRun run =
      runPloven({"--render=out.wav", "--capture=out.vgm", "song.mid", "/d0", "/r3"}, dir_.string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // /r3 plays the song three times, which the summary counts as the first pass and 2 loops.
  EXPECT_NE(run.err.find("ploven: 1 song with 2 loops, "), std::string::npos) << run.err;
  const std::string log = fileText(dir_ / "out.vgm");
  uint32_t gd3 = 0;
  ASSERT_GE(log.size(), 0x80u);
  // The field at 0x14 holds the tag's distance from the field itself, not from the start of the
  // file. The size check above keeps this read inside the log, and the copy assumes a
  // little-endian host.
  std::memcpy(&gd3, log.data() + 0x14, sizeof gd3);
  ASSERT_GT(gd3, 0u) << "a GD3 tag";
  std::string tag;
  // Skips the tag's 12 bytes of magic, version and length, then takes the low byte of each UTF-16
  // unit, which is enough for ASCII text. The zero that ends a string becomes '|', so the title
  // reads "SONG.MID|".
  for (size_t at = 0x14 + gd3 + 12; at < log.size(); at += 2) tag += log[at] == 0 ? '|' : log[at];
  EXPECT_TRUE(tag.starts_with("SONG.MID|")) << tag;
  EXPECT_NE(tag.find("AdLib"), std::string::npos) << tag;
}

// A render cut short keeps the fade: its last samples are quiet, not a note stopped dead.
TEST_F(Outputs, ARenderEndedByTheTimeGuardEndsWithTheFade) {
  const ProgramRun run = runPloven(
      {"--render=cut.wav", "--max-time=6", Corpus + "/mid/GRABBAG.MID", "/d1", "/mgm", "/p9"},
      dir_.string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  SF_INFO info{};
  const std::vector<int16_t> samples = soundSamples(dir_ / "cut.wav", &info);
  // Also keeps the subtraction of 441 below from wrapping around on a short file.
  ASSERT_GT(samples.size(), 44'100u);
  const auto peakOf = [&](size_t from, size_t to) {
    int peak = 0;
    // Widening to int first lets the magnitude of -32768 be held, as 32768.
    for (size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(int{samples[i]}));
    return peak;
  };
  const int loud = peakOf(0, samples.size());
  const int end = peakOf(samples.size() - 441, samples.size());
  // If the loudest sample is 10000, the last 441 samples must all stay below 500.
  EXPECT_LT(end, loud / 20) << "the last 10 ms against the whole file";
}

// Runs ploven in `directory` and sends it `signal` once `ready` holds (or after 20 s).
int runAndSignal(const std::vector<std::string>& arguments, const fs::path& directory, int signal,
                 const std::function<bool()>& ready) {
  const pid_t pid = startPloven(arguments, directory);
  int status = 0;
  // A failed start must not reach kill: a pid of 0 would signal the test's own process group, and
  // -1 every process it may signal.
  if (pid > 0) {
    for (int tries = 0; tries < 2000 && !ready(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, signal);
    waitpid(pid, &status, 0);
  }
  // Exiting with 130 and being ended by SIGINT, which is 2, both come out as 130, so the caller
  // compares with 128 + signal either way. If the start failed, status is still 0 and the result
  // is 0, which matches no signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(Outputs, SignalsEndARenderAsAltXAndEvenAKillLeavesReadableFiles) {
  // An hour of one song looped: far longer than the test lets it run.
  const std::vector<std::string> arguments = {"--render=long.wav",
                                              "--capture=long.vgm",
                                              Corpus + "/mid/GRABBAG.MID",
                                              "/d1",
                                              "/mgm",
                                              "/p9",
                                              "/r60"};
  const auto grown = [this] {
    std::error_code error;
    // On a missing file this overload returns the largest value of its type, which would pass the
    // size test alone; the error code set by the same call is therefore checked after it.
    return fs::file_size(dir_ / "long.wav", error) > 4'000'000 && !error;
  };
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    // The files of the previous signal have to go, or grown would hold at once and the new run
    // would be signalled before it had written its own sound.
    fs::remove(dir_ / "long.wav");
    fs::remove(dir_ / "long.vgm");
    EXPECT_EQ(runAndSignal(arguments, dir_, signal, grown), 128 + signal) << strsignal(signal);
    SF_INFO info{};
    const std::vector<int16_t> samples = soundSamples(dir_ / "long.wav", &info);
    // At 2 bytes a sample, the 4,000,000 bytes waited for are about 2,000,000 samples. The lower
    // bound leaves room for a header that lags behind the data when the process is killed.
    EXPECT_GT(samples.size(), 1'500'000u) << strsignal(signal) << ": the header tells the sound";
    const std::string log = fileText(dir_ / "long.vgm");
    ASSERT_GE(log.size(), 0x80u);
    EXPECT_EQ(log.substr(0, 4), "Vgm ") << strsignal(signal);
    uint32_t endOffset = 0;
    uint32_t totalSamples = 0;
    std::memcpy(&endOffset, log.data() + 4, 4);
    std::memcpy(&totalSamples, log.data() + 0x18, 4);
    // The end offset counts from its own position at byte 4, hence the 4 added. The log may be
    // longer than its header says, but the header must not point past the end.
    EXPECT_LE(endOffset + 4, log.size()) << strsignal(signal);
    EXPECT_GT(totalSamples, 44'100u * 10) << strsignal(signal);
    // SIGKILL cannot be caught, so only the other signals give the run a chance to remove its
    // hidden temporary files.
    if (signal != SIGKILL) {
      std::vector<std::string> leftovers;
      for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
        if (entry.path().filename().string().starts_with(".")) {
          leftovers.push_back(entry.path().filename());
        }
      }
      EXPECT_TRUE(leftovers.empty()) << strsignal(signal);
    }
  }
}

TEST_F(Outputs, AFailedWriteEndsTheRunAtOnceWithAValidFileOfWhatWasWritten) {
  // A file size limit stands in for a full disk: 2 MB is about 24 s of sound.
  const ProgramRun run =
      runCommand({"/bin/bash", "-c", "ulimit -f 2048; exec \"$0\" \"$@\"", PLOVEN_BINARY,
                  "--render=full.wav", Corpus + "/mid/GRABBAG.MID", "/d1", "/mgm", "/p9", "/r60"},
                 dir_.string());
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_EQ(lines(run.err), 1) << run.err;
  EXPECT_NE(run.err.find("full.wav"), std::string::npos) << run.err;
  // At 88,200 bytes a second the limit is reached after about 23.8 s, so the message must give a
  // time in the twenties.
  EXPECT_NE(run.err.find("it holds the first 0:2"), std::string::npos) << run.err;
  SF_INFO info{};
  const std::vector<int16_t> samples = soundSamples(dir_ / "full.wav", &info);
  EXPECT_GT(samples.size(), 20u * 44'100);
  EXPECT_LE(fs::file_size(dir_ / "full.wav"), 2048u * 1024);
}

double loudnessOf(const std::vector<int16_t>& samples, uint32_t rate) {
  // Each call has a meter of its own, because integrated loudness covers everything a meter has
  // consumed.
  platform::LoudnessMeter meter(rate);
  meter.consume(samples);
  return meter.integratedLoudness();
}

TEST_F(Outputs, GainChangesTheLevelAndNormalizeBringsARenderToMinus16Lufs) {
  const std::string song = Corpus + "/cmf/2.CMF";
  // The plain and quiet renders differ only in --gain, so the difference in their loudness is the
  // gain itself.
  ASSERT_EQ(runPloven({"--render=plain.wav", song, "/d0"}, dir_.string()).exitCode, 0);
  ASSERT_EQ(runPloven({"--render=quiet.wav", "--gain=-6", song, "/d0"}, dir_.string()).exitCode, 0);
  const ProgramRun normalized =
      runPloven({"--render=loud.flac", "--normalize", song, "/d0"}, dir_.string());
  ASSERT_EQ(normalized.exitCode, 0) << normalized.err;
  SF_INFO info{};
  const double plain = loudnessOf(soundSamples(dir_ / "plain.wav", &info), 44'100);
  const double quiet = loudnessOf(soundSamples(dir_ / "quiet.wav", &info), 44'100);
  const std::vector<int16_t> loud = soundSamples(dir_ / "loud.flac", &info);
  // For an empty range max_element returns the end, which must not be dereferenced below.
  ASSERT_FALSE(loud.empty());
  EXPECT_NEAR(quiet - plain, -6, 0.1);
  EXPECT_NEAR(loudnessOf(loud, 44'100), -16, 0.5) << normalized.err;
  // Compares by magnitude, so a sample of -20000 counts as larger than one of 15000.
  const int peak =
      std::abs(int{*std::max_element(loud.begin(), loud.end(), [](int16_t a, int16_t b) {
        return std::abs(int{a}) < std::abs(int{b});
      })});
  EXPECT_LT(peak, 32'767) << "no clipping";
  EXPECT_EQ(normalized.err.find("clipped"), std::string::npos) << normalized.err;
}

}  // namespace
}  // namespace integration
