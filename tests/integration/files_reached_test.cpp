// What a run may reach and what it may overwrite: an output is checked against the files the run
// opens however their names were spelled; each DOS drive stays inside the folder mounted for it; a
// file that is no list is refused without a word of its text; and the odd targets, limits and
// names a run meets end in a refusal that names what the user gave, never in a lost file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/integration/run_ploven.h"
#include "tests/integration/written_files.h"
#include "tests/support/scratch_folder.h"

namespace integration {
namespace {

namespace fs = std::filesystem;

const std::string Song = PLOVEN_CORPUS_DIR "/mid/TEST16.MID";
const std::string LongSong = PLOVEN_CORPUS_DIR "/mid/GRABBAG.MID";

// The names of the hidden files in `folder`: a run's staging files.
std::vector<std::string> hiddenFiles(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path());
  }
  return names;
}

// A host path as a DOS path from the host's root.
std::string dosPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

bool waitFor(const std::function<bool()>& ready) {
  for (int tries = 0; tries < 2000; ++tries) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

class Lost : public ::testing::Test {
 protected:
  test_support::ScratchFolder scratch_;
  const fs::path& dir_ = scratch_.root();
};

// Each song's name ends as the output's does, so that the render would replace the song.
TEST_F(Lost, AnOutputIsCheckedAgainstTheFilesTheRunOpensHoweverTheyAreSpelled) {
  const std::string song = fileText(Song);
  for (const char* name : {"y.wav", "my song.wav", "z.wav", "sub/x.wav"}) {
    scratch_.write(name, song);
  }
  scratch_.write("blanks.rsp", "my song.wav /d1\n");
  const struct {
    std::vector<std::string> arguments;
    std::string song;
  } cases[] = {
      // The child of --render-each gets its whole line as one word.
      {{"--render-each=.", "y.wav", "/d1"}, "y.wav"},
      {{"--render=my song.wav", "my", "song.wav", "/d1"}, "my song.wav"},
      {{"--render=my song.wav", "@blanks.rsp"}, "my song.wav"},
      {{"--render=z.wav", "z.wav /d1"}, "z.wav"},
      // A folder in another case.
      {{"--render=sub/x.wav", "SUB\\X.WAV", "/d1"}, "sub/x.wav"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = runPloven(c.arguments, dir_.string());
    EXPECT_EQ(run.exitCode, 2) << c.arguments[0] << " " << c.arguments[1] << "\n" << run.err;
    EXPECT_NE(run.err.find("would overwrite"), std::string::npos) << run.err;
    EXPECT_TRUE(fileText(dir_ / c.song) == song) << c.song << " as it was";
  }
  EXPECT_TRUE(hiddenFiles(dir_).empty());
}

// A short test name: the scratch folder's path is part of a DOS line of at most 79 characters.
TEST_F(Lost, DrivesStayInTheirFolders) {
  // The run starts in a/b/work; OUTSIDE/X.MID is never named, and no entry may play it.
  const fs::path work = dir_ / "a" / "b" / "work";
  scratch_.write("OUTSIDE/X.MID", fileText(Song));
  scratch_.write("a/b/work/mine.mid", fileText(Song));
  scratch_.write("a/b/other/song.mid", fileText(Song));
  const std::string outside = dosPath((dir_ / "OUTSIDE" / "X.MID").string());
  const struct {
    std::string list;
    std::string reason;
  } cases[] = {
      // Rooted at the host's root.
      {"mine.mid /d1\n" + outside + " /d1\n", "does not exist (looked for in"},
      // D: is mounted on the folder of the song the first line names by its host path.
      {"../other/song.mid /d1\nD:..\\..\\..\\OUTSIDE\\X.MID /d1\n",
       "the folder D:..\\..\\..\\OUTSIDE does not exist"},
      {"mine.mid /d1\nC:..\\..\\..\\OUTSIDE\\X.MID /d1\n",
       "the folder C:..\\..\\..\\OUTSIDE does not exist"},
      {"mine.mid /d1\nZ:" + outside + " /d1\n", "is on drive Z:, which this run has not mounted"},
  };
  for (const auto& c : cases) {
    scratch_.write("a/b/work/list.rsp", c.list);
    const ProgramRun run = runPloven({"--render=out.wav", "@list.rsp"}, work.string());
    EXPECT_EQ(run.exitCode, 76) << c.list << run.err;
    EXPECT_EQ(run.outLines().at(0), "PLOVEN: 76 ") << c.list;
    EXPECT_NE(run.err.find("ploven: 1 song,"), std::string::npos) << c.list << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.list << run.err;
    EXPECT_EQ(run.err.find(dir_.string() + "/OUTSIDE"), std::string::npos) << run.err;
  }
}

TEST_F(Lost, AFileThatIsNoListIsRefusedWithoutAWordOfItsText) {
  scratch_.write("accounts", "Keeper:x:1000:1000:Lock Keeper:/home/keeper:/bin/sh\nguest:x:1001\n");
  scratch_.write("name", "quietbox\n");
  for (const char* file : {"accounts", "name"}) {
    const ProgramRun run =
        runPloven({"--keys=enter", std::string("@") + dir_.string() + "/" + file}, dir_.string());
    EXPECT_EQ(run.exitCode, 2) << file;
    EXPECT_EQ(run.out, "") << file << ": nothing played";
    EXPECT_NE(run.err.find("is no list of songs"), std::string::npos) << run.err;
    for (const char* text : {"KEEPER", "Keeper", "QUIETBOX", "quietbox"}) {
      EXPECT_EQ((run.out + run.err).find(text), std::string::npos) << file << ": " << run.err;
    }
  }
}

TEST_F(Lost, MessagesNameWhatTheUserGave) {
  scratch_.write("song.mid", fileText(Song));
  scratch_.write("songs/keep.txt", "a folder");
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("song.mid /d1\r\n")) utf16 += std::string{c, '\0'};
  scratch_.write("wide.rsp", utf16);
  scratch_.write("nul.rsp", std::string("song.mid\0/d1\n", 13));
  std::string many;
  for (int line = 0; line < 129; ++line) many += "song.mid /d1\n";
  scratch_.write("many.rsp", many);
  const struct {
    std::vector<std::string> tail;
    std::string said;
  } cases[] = {
      {{"@songs"}, "songs is a folder"},
      {{"@"}, "\"@\" names no response file"},
      {{"@wide.rsp"}, "wide.rsp holds NUL bytes"},
      {{"@nul.rsp"}, "nul.rsp holds NUL bytes"},
      {{"@many.rsp"}, "many.rsp lists more than 128 songs (line 129 is the first past them)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"--keys=enter"};
    arguments.insert(arguments.end(), c.tail.begin(), c.tail.end());
    const ProgramRun run = runPloven(arguments, dir_.string());
    EXPECT_EQ(run.exitCode, 2) << c.tail[0] << "\n" << run.out << run.err;
    EXPECT_EQ(run.out, "") << c.tail[0] << ": refused before the program starts";
    EXPECT_EQ(run.err.find("ploven:  "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.said << "\n" << run.err;
  }
}

TEST_F(Lost, ARunTheTimeGuardEndsSaysSo) {
  // 44 bytes: the slowest tempo, one tick a quarter, and a note held for 2^28 ticks.
  scratch_.write("slow.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\1"
                                         "MTrk\0\0\0\x1c\0\xff\x51\3\x7f\xff\xff"
                                         "\0\x90\x3c\x40\xff\xff\xff\x7f\x80\x3c\0\0\xff\x2f\0",
                                         44));
  const ProgramRun run =
      runPloven({"--render=slow.wav", "--max-time=5", "slow.mid", "/d1"}, dir_.string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("ploven: the time guard ended the run at 0:00:05 of sound"),
            std::string::npos)
      << run.err;
}

TEST_F(Lost, ATargetNameOfAnyLengthTheFolderTakesIsRendered) {
  scratch_.write("song.mid", fileText(Song));
  for (const size_t length : {240u, 241u, 250u, 255u}) {
    const std::string name = std::string(length - 4, 'a') + ".wav";
    const ProgramRun run = runPloven({"--render=" + name, "song.mid", "/d1"}, dir_.string());
    EXPECT_EQ(run.exitCode, 0) << length << ": " << run.err;
    EXPECT_GT(fs::file_size(dir_ / name), 44u) << length;
  }
  EXPECT_TRUE(hiddenFiles(dir_).empty());
}

TEST_F(Lost, UnderAMemoryLimitARunEndsInWordsAndLeavesNoStagingFile) {
  scratch_.write("song.mid", fileText(Song));
  bool refused = false;
  // From too little to start up to enough to finish: each limit fails somewhere else.
  for (int limit = 9'000; limit <= 16'000; limit += 250) {
    const ProgramRun run = runCommand(
        {"/bin/bash", "-c", "ulimit -v " + std::to_string(limit) + "; exec \"$0\" \"$@\"",
         PLOVEN_BINARY, "--render=out.wav", "--capture=out.vgm", "song.mid", "/d1"},
        dir_.string());
    // 127: the dynamic loader itself found no room. Within a narrow band above that, a shared
    // library's own start-up code (libadplug's) dies of the limit before the program runs: no
    // word and no file then, which is all the program could have left.
    const bool diedBeforeTheProgram = run.exitCode > 128 && run.err.empty() && run.out.empty() &&
                                      !fs::exists(dir_ / "out.wav") &&
                                      !fs::exists(dir_ / "out.vgm");
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 2 || run.exitCode == 127 ||
                diedBeforeTheProgram)
        << limit << " KiB: " << run.exitCode << "\n"
        << run.err;
    if (run.exitCode == 2) {
      refused = true;
      EXPECT_NE(run.err.find("not enough memory"), std::string::npos) << limit << ": " << run.err;
    }
    EXPECT_TRUE(hiddenFiles(dir_).empty()) << limit << " KiB";
  }
  EXPECT_TRUE(refused) << "some limit fell within the run";
}

TEST_F(Lost, ALogKilledAsItsFirstSongStartsIsAlreadyAVgmFile) {
  const pid_t pid = startPloven(
      {"--capture=first.vgm", "--render=first.wav", LongSong, "/d1", "/mgm", "/p9"}, dir_);
  ASSERT_GT(pid, 0);
  const bool placed = waitFor([this] { return fs::exists(dir_ / "first.vgm"); });
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_TRUE(placed);
  const std::string log = fileText(dir_ / "first.vgm");
  ASSERT_GE(log.size(), 0x80u);
  EXPECT_EQ(log.substr(0, 4), "Vgm ");
}

TEST_F(Lost, AStagingFileAKilledRunLeftIsRemovedByTheNextRunToItsTarget) {
  scratch_.write("song.mid", fileText(Song));
  scratch_.write(".out.wav.ploven-Ab12Cd", "what a run killed at its start left");
  scratch_.write(".other.wav.ploven-Ab12Cd", "another target's");
  const ProgramRun run = runPloven({"--render=out.wav", "song.mid", "/d1"}, dir_.string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{(dir_ / ".other.wav.ploven-Ab12Cd")});
}

TEST_F(Lost, ASecondRunToAFileAnotherRunWritesIsRefused) {
  scratch_.write("song.mid", fileText(Song));
  const pid_t pid = startPloven({"--render=one.wav", LongSong, "/d1", "/mgm", "/p9", "/r60"}, dir_);
  ASSERT_GT(pid, 0);
  const bool placed = waitFor([this] { return fs::exists(dir_ / "one.wav"); });
  const ProgramRun second = runPloven({"--render=one.wav", "song.mid", "/d1"}, dir_.string());
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(placed);
  EXPECT_EQ(second.exitCode, 2) << second.err;
  EXPECT_NE(second.err.find("another run is writing it"), std::string::npos) << second.err;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT) << "the first run ends as a stopped render";
  EXPECT_GT(fs::file_size(dir_ / "one.wav"), 44u) << "the first run's file";
}

}  // namespace
}  // namespace integration
