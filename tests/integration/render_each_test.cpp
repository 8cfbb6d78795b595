// --render-each: every entry of a list to its own file, each the very render of its line alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/integration/run_ploven.h"
#include "tests/support/scratch_folder.h"

namespace integration {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> fileBytes(const fs::path& path) {
  return test_support::ScratchFolder::bytes(path.string());
}

// Bare names in a set: directory iteration has no fixed order, and a set compares equal whatever
// the order was.
std::set<std::string> filesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& file : fs::directory_iterator(folder)) {
    names.insert(file.path().filename().string());
  }
  return names;
}

// Gives each test an empty folder of its own, made in SetUp and removed with its contents in
// TearDown. Lists, renders and comparison files all go below it.
class RenderEach : public ::testing::Test {
 protected:
  void SetUp() override {
    // A short name: the response file's path is a DOS command tail, and the player reads only
    // 79 characters of a line.
    static int tests = 0;
    // The process id keeps test programs that run side by side apart, the counter the tests within
    // one: pe-4711-2 is the second test of process 4711.
    dir_ = fs::temp_directory_path() /
           ("pe-" + std::to_string(::getpid()) + "-" + std::to_string(++tests));
    // Process ids come round again, so a folder left by an ended run could bear this name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the lines as a response file and returns the "@path" argument that names it. The name
  // is fixed, so a second call in one test replaces the first list. The stream closes on return,
  // before the caller can start a run.
  std::string list(const std::vector<std::string>& lines) const {
    const fs::path file = dir_ / "LIST.RSP";
    std::ofstream out(file);
    out << "; songs for --render-each\n";
    for (const std::string& line : lines) out << line << "\r\n";
    return "@" + file.string();
  }

  fs::path dir_;
};

// The folder most runs here start in, so that relative names such as DEMO\ODETOJOY.MID are found.
const std::string Source = PLOVEN_SOURCE_DIR;
// Outside the folder the runs start in: a list names it by its host path, which the host hands
// over.
const std::string Corpus = fs::weakly_canonical(PLOVEN_CORPUS_DIR).string();

// Renders the whole list in one run, then each line in a run of its own with the same options, and
// compares the files byte for byte.
TEST_F(RenderEach, EachFileIsTheSingleRenderOfItsLine) {
  struct Entry {
    std::string line;
    std::string file;
  };
  // A file takes its song's name as the line spells it. A name already taken, upper and lower case
  // counting as equal, gets a number: the second ODETOJOY becomes odetojoy-2, the third
  // ODETOJOY-3, while TEST16 stays plain.
  const std::vector<Entry> entries = {
      {"DEMO\\ODETOJOY.MID /D1 /MGM /P9", "ODETOJOY.wav"},
      {"demo\\odetojoy.cmf /d0", "odetojoy-2.wav"},
      {Corpus + "/mid/TEST16.MID /D0 /MGM", "TEST16.wav"},
      // An entry's own /R plays it again within its file.
      {"DEMO\\ODETOJOY.CMF /D0 /R2 ; twice", "ODETOJOY-3.wav"},
  };
  std::vector<std::string> lines;
  for (const Entry& entry : entries) lines.push_back(entry.line);
  const fs::path out = dir_ / "out";
  // The other host options reach every entry.
  const std::vector<std::string> options = {"--opl=dosbox", "--rate=22050"};
  std::vector<std::string> arguments = options;
  arguments.insert(arguments.end(), {"--render-each=" + out.string(), "--jobs=3", list(lines)});
  const ProgramRun run = runPloven(arguments, Source);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("ploven: 4 entries rendered to " + out.string() + ", 3 at a time"),
            std::string::npos)
      << run.err;

  std::set<std::string> expected;
  for (const Entry& entry : entries) {
    expected.insert(entry.file);
    // Kept beside "out", not in it, so that the listing of "out" below holds the batch's files
    // alone. Each pass writes it anew.
    const fs::path single = dir_ / "single.wav";
    std::vector<std::string> alone = options;
    // The line goes in as one argument, with its spaces, switches and "; twice" comment, just as
    // it stands in the list.
    alone.insert(alone.end(), {"--render=" + single.string(), entry.line});
    ASSERT_EQ(runPloven(alone, Source).exitCode, 0) << entry.line;
    const std::vector<uint8_t> bytes = fileBytes(out / entry.file);
    // A plain WAV header takes 44 bytes, so a larger file has samples behind it.
    EXPECT_GT(bytes.size(), 44u) << entry.file;
    EXPECT_TRUE(bytes == fileBytes(single)) << entry.line << ": " << entry.file;
    EXPECT_NE(run.err.find(entry.file + ": entry "), std::string::npos) << run.err;
  }
  EXPECT_EQ(filesIn(out), expected);
  // Both are the same song on the same device, one played twice. The factor is 1.9 in whole
  // numbers: 1,000,000 bytes for one play ask for more than 1,900,000 for two.
  EXPECT_GT(fs::file_size(out / "ODETOJOY-3.wav"), fs::file_size(out / "odetojoy-2.wav") * 19 / 10);
}

TEST_F(RenderEach, OneSongOnTheCommandLineAndFlacFiles) {
  const ProgramRun run = runPloven(
      {"--render-each=" + dir_.string(), "--flac", "--rate=11025", "DEMO\\ODETOJOY.CMF", "/D0"},
      Source);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const fs::path single = dir_ / "single.flac";
  ASSERT_EQ(runPloven({"--rate=11025", "--render=" + single.string(), "DEMO\\ODETOJOY.CMF", "/D0"},
                      Source)
                .exitCode,
            0);
  EXPECT_TRUE(fileBytes(dir_ / "ODETOJOY.flac") == fileBytes(single));
}

TEST_F(RenderEach, AFailingEntryIsReportedAndTheOthersGoOn) {
  const fs::path out = dir_ / "out";
  const ProgramRun run =
      runPloven({"--render-each=" + out.string(), "--rate=11025",
                 list({"NOTHERE.MID /D0", "DEMO\\ODETOJOY.CMF /D0", "DEMO\\ODETOJOY.MID",
                       Corpus + "/cmf/NECRONOM.CMF /D0", "@DEMO\\DEMO.RSP"})},
                Source);
  // Failed entries give 1; options refused before any rendering give 2, as a later test checks.
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // Each failure with the entry's own words: a missing file, a line without a device (which
  // alone on a command line has none), a file that is no song, a line that would be a list.
  for (const std::string& expected : std::vector<std::string>{
           "NOTHERE.wav: entry 1 (NOTHERE.MID /D0) failed: PLOVEN: 53; Could be a file problem "
           "with NOTHERE.MID",
           "ODETOJOY-2.wav: entry 3 (DEMO\\ODETOJOY.MID) failed: PLOVEN:-98",
           // The host path is handed over on a drive of its own (D: is the list's folder).
           "NECRONOM.wav: entry 4 (E:NECRONOM.CMF /D0) failed: PLOVEN:-4",
           "DEMO.wav: entry 5 (@DEMO\\DEMO.RSP) failed: a line of the list that begins with \"@\"",
           "ODETOJOY.wav: entry 2 rendered in ",
           "ploven: 5 entries, 1 rendered to " + out.string() +
               ", 4 failed (entries 1, 3, 4, 5), "}) {
    // Each text is looked for on its own, so the order of the reports does not matter. Entry 3 is
    // called ODETOJOY-2 although it fails: entry 2 holds the plain name.
    EXPECT_NE(run.err.find(expected), std::string::npos) << expected << "\n" << run.err;
  }
  // The failures leave no files behind.
  EXPECT_EQ(filesIn(out), std::set<std::string>{"ODETOJOY.wav"});
}

TEST_F(RenderEach, AChildTellsItsProgressOnItsChannelAndWritesTheSameFile) {
  const fs::path told = dir_ / "told.wav";
  const fs::path plain = dir_ / "plain.wav";
  const ProgramRun run =
      runPloven({"--rate=11025", "--render=" + told.string(), "DEMO\\ODETOJOY.CMF", "/D0", "/R2"},
                Source, {.progressChannel = true});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(
      runPloven({"--rate=11025", "--render=" + plain.string(), "DEMO\\ODETOJOY.CMF", "/D0", "/R2"},
                Source)
          .exitCode,
      0);
  EXPECT_TRUE(fileBytes(told) == fileBytes(plain));
  // Each play of the entry (its /R2 plays it twice) from 0 to 100, a line per change.
  std::vector<int> percents;
  std::istringstream lines(run.progress);
  // A line that is not a number makes stoi throw, which fails the test.
  for (std::string line; std::getline(lines, line);) percents.push_back(std::stoi(line));
  ASSERT_FALSE(percents.empty());
  // The search starts at the second value because the first is itself a 0. The next 0 opens the
  // second play: in 0, 50, 100, 0, 50, 100 it is the fourth value.
  const auto loop = std::find(percents.begin() + 1, percents.end(), 0);
  ASSERT_NE(loop, percents.end()) << run.progress;
  for (const auto& [from, to] :
       {std::pair(percents.begin(), loop), std::pair(loop, percents.end())}) {
    EXPECT_EQ(*from, 0);
    EXPECT_EQ(*(to - 1), 100);
    EXPECT_TRUE(std::is_sorted(from, to)) << run.progress;
    // Together with the sorted check this means strictly rising: 0, 7, 7 is sorted but fails here.
    EXPECT_EQ(std::adjacent_find(from, to), to) << "a line per change";
    EXPECT_GT(to - from, 10) << run.progress;
  }
}

TEST_F(RenderEach, AListThatCannotBeReadEndsAsTheProgramWould) {
  const ProgramRun run =
      runPloven({"--render-each=" + dir_.string(), "@" + (dir_ / "NONE.RSP").string()}, Source);
  // The same missing list in an ordinary run sets the expected exit code and output, so neither is
  // written down here.
  const ProgramRun alone = runPloven({"--headless", "@" + (dir_ / "NONE.RSP").string()}, Source);
  EXPECT_EQ(run.exitCode, alone.exitCode);
  EXPECT_EQ(run.out, alone.out);
  EXPECT_EQ(filesIn(dir_), std::set<std::string>{});
}

TEST_F(RenderEach, AFolderThatIsNoFolderOrOptionsBesideItThatMakeNoSenseAreRefused) {
  const fs::path file = dir_ / "file.wav";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // first run.
  std::ofstream(file) << "not a folder";
  const std::string songs = list({"DEMO\\ODETOJOY.CMF /D0"});
  // In turn: a file in the folder's place, a folder below a file, four options that do not go with
  // --render-each, and --jobs without it.
  const std::vector<std::vector<std::string>> refused = {
      {"--render-each=" + file.string(), songs},
      {"--render-each=" + (file / "below").string(), songs},
      {"--render-each=" + dir_.string(), "--render=" + (dir_ / "a.wav").string(), songs},
      {"--render-each=" + dir_.string(), "--keys=enter", songs},
      {"--render-each=" + dir_.string(), "--screenshot=" + (dir_ / "a.png").string(), songs},
      {"--render-each=" + dir_.string(), "--capture=" + (dir_ / "a.vgm").string(), songs},
      {"--jobs=2", songs},
  };
  for (const std::vector<std::string>& arguments : refused) {
    const ProgramRun run = runPloven(arguments, Source);
    EXPECT_EQ(run.exitCode, 2) << arguments[0];
    EXPECT_EQ(run.out, "");
    // The first newline is also the last character, so the message is exactly one line.
    EXPECT_TRUE(run.err.starts_with("ploven: ") && run.err.find('\n') == run.err.size() - 1)
        << run.err;
  }
  // Just what the test itself put there. The extra parentheses keep the macro from splitting its
  // arguments at the comma in the braces.
  EXPECT_EQ(filesIn(dir_), (std::set<std::string>{"LIST.RSP", "file.wav"}));
}

TEST_F(RenderEach, AMissingFolderIsMadeAndTheListsRepeatIsNotApplied) {
  const fs::path out = dir_ / "new" / "songs";
  // Neither "new" nor "songs" exists yet. /R2 stands outside the list, unlike an entry's own /R,
  // and two jobs for one entry are reported as one at a time.
  const ProgramRun run = runPloven({"--render-each=" + out.string(), "--rate=11025", "--jobs=2",
                                    list({"DEMO\\ODETOJOY.CMF /D0"}), "/R2"},
                                   Source);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("the list's /R is not applied"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1 entry rendered to " + out.string() + ", 1 at a time"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(filesIn(out), std::set<std::string>{"ODETOJOY.wav"});
}

}  // namespace
}  // namespace integration
