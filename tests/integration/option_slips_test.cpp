// Options the program takes otherwise than the user probably meant: the run goes on as it always
// did, and the host says first, one line each, what the program will do with them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/zone_table.h"
#include "tests/integration/run_ploven.h"
#include "tests/support/scratch_folder.h"

namespace integration {
namespace {

namespace fs = std::filesystem;

// Runs the ploven binary with command lines that hold a slip and checks what it warns of, along
// with signs that the run still went on. Host options are placed ahead of the song, the process is
// started through runPloven, and where warnings are compared, warningLines first cuts the run's
// separate warnings text into bare lines. The fixture's scratch folder holds the rendered files
// and any list a test writes, while the corpus song is only read or copied.
const std::string Song = PLOVEN_CORPUS_DIR "/mid/TEST16.MID";

// The warnings of a run, each without its "ploven: warning: ".
std::vector<std::string> warningLines(const ProgramRun& run) {
  std::vector<std::string> found;
  size_t start = 0;
  // The prefix is 17 characters long, so a line starting at 0 with its newline at 40 gives the 23
  // characters from 17 to 39. Text after the last newline is not returned.
  for (size_t end; (end = run.warnings.find('\n', start)) != std::string::npos; start = end + 1) {
    found.push_back(run.warnings.substr(start + 17, end - start - 17));
  }
  return found;
}

class OptionSlips : public ::testing::Test {
 protected:
  test_support::ScratchFolder folder_;
};

TEST_F(OptionSlips, EachIsToldOnItsOwnLineAndTheProgramStillTakesItAsWritten) {
  struct Case {
    std::vector<std::string> tail;
    std::vector<std::string> warningStarts;  // empty: no warning
  };
  // The starts stand in the order the warnings come out, which need not be the order typed: /v12
  // precedes /r12 on the command line, yet the warning about /r12 is expected first.
  const Case cases[] = {
      {{Song, "/d1", "/mgm", "/p9"}, {}},
      {{Song, "/d1"}, {"no /m: every channel plays the one piano sound, and channel 9"}},
      {{Song, "/d1", "/mgn"}, {"/mgn is no instrument map"}},
      {{Song, "/d1", "/mgm", "/p99"}, {"/p99: the percussion channel is 0 to 15"}},
      {{Song, "/d1", "/mgm", "/v12", "/r12"}, {"/r12: /r takes one digit", "/v12: /v takes one"}},
      {{Song, "/d1", "/mgm", "/p9", "--gain=-3"},
       {"--gain=-3 after " + Song + " is the program's own text, not a host option"}},
  };
  for (const Case& c : cases) {
    // Host options have to come before the song; the --gain case shows that one written after it
    // is taken as the program's own text.
    std::vector<std::string> arguments = {"--render=" + folder_.path("a.wav"), "--max-time=2"};
    arguments.insert(arguments.end(), c.tail.begin(), c.tail.end());
    const ProgramRun run = runPloven(arguments, folder_.root().string());
    const std::string line = c.tail.back();
    EXPECT_EQ(run.exitCode, 0) << line << run.warnings;
    EXPECT_NE(run.err.find("of sound written to"), std::string::npos) << line << " still plays";
    const std::vector<std::string> warnings = warningLines(run);
    // The counts must agree before the loop, because one index walks both vectors.
    ASSERT_EQ(warnings.size(), c.warningStarts.size()) << line << "\n" << run.warnings;
    for (size_t index = 0; index < warnings.size(); ++index) {
      EXPECT_TRUE(warnings[index].starts_with(c.warningStarts[index])) << warnings[index];
    }
    // The quiet run says nothing of them.
    arguments.insert(arguments.begin(), "-q");
    const ProgramRun quiet = runPloven(arguments, folder_.root().string());
    EXPECT_EQ(quiet.err + quiet.warnings, "") << line;
  }
}

TEST_F(OptionSlips, TheEntriesOfAListShareEachWarningAndAWordOnTheAtLineIsNamed) {
  // The temporary stream is closed at the end of this statement, so the list is complete on disk
  // before the run reads it.
  std::ofstream(folder_.path("list.rsp")) << "song.mid /d1\nsong.mid /d1 /mgm\nsong.mid /d0\n";
  fs::copy_file(Song, folder_.path("song.mid"));
  const ProgramRun run =
      runPloven({"--render=" + folder_.path("a.wav"), "--max-time=2", "@list.rsp", "/mgm", "/r2"},
                folder_.root().string());
  const std::vector<std::string> warnings = warningLines(run);
  // One warning is for the @ line and one each for entries 1 and 3; entry 2 brings its own /mgm.
  // The unused /mgm does not spare the entries without a map.
  ASSERT_EQ(warnings.size(), 3u) << run.warnings;
  EXPECT_TRUE(warnings[0].starts_with("only /r counts after @LIST: /mgm is not used"))
      << run.warnings;
  EXPECT_TRUE(warnings[1].starts_with("list.rsp, entry 1: no /m: ")) << run.warnings;
  EXPECT_TRUE(warnings[2].starts_with("list.rsp, entry 3: no /m: ")) << run.warnings;
}

TEST_F(OptionSlips, HeadlessWithoutAScriptIsToldThatNothingWillBePressed) {
  const ProgramRun run =
      runPloven({"--headless", "--max-time=1", Song, "/d1", "/mgm"}, folder_.root().string());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(warningLines(run),
            (std::vector<std::string>{
                "--headless without --keys presses nothing: the program waits for Enter until the "
                "time guard ends it, and no song is read or played; give --keys='enter ...' or "
                "--render=FILE.wav"}));
  // A script, even an empty one, is the user's own choice.
  EXPECT_EQ(runPloven({"--headless", "--keys=", Song, "/d1", "/mgm"}).warnings, "");
}

TEST_F(OptionSlips, ARenderWhoseScriptStartsWithAClickStillPlays) {
  // A click on channel 0's number mutes it; it comes after the Enter --render adds.
  const player::ZoneRecord label = player::ChannelLabel(0);
  // Aims at the middle of the label's rectangle: with x 10 and width 8 the click would land at x
  // 14.
  const std::string click =
      std::to_string(label.x + label.width / 2) + "," + std::to_string(label.y + label.height / 2);
  for (const std::string& script : {"click:" + click, "hold:" + click + ",0.5"}) {
    const ProgramRun run = runPloven({"--render=" + folder_.path("a.wav"), "--keys=" + script,
                                      "--max-time=30", Song, "/d1", "/mgm", "/p9"},
                                     folder_.root().string());
    EXPECT_EQ(run.exitCode, 0) << script;
    // A length of 23 seconds lies below the 30 second guard, so the song was not cut off by it.
    EXPECT_NE(run.err.find("ploven: 1 song, 0:23."), std::string::npos) << script << run.warnings;
  }
}

}  // namespace
}  // namespace integration
