// What a run leaves when it ends early or what surrounds it goes away: a reader of its output that
// has gone, a Ctrl-C, a song that never sounds, a --render-each parent that is stopped or killed,
// a window whose display is lost. Each row is one way a run was seen to lose or spoil a file; the
// files are read back (libsndfile for the sound, the VGM's end marker and GD3 tag).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/written_files.h"
#include "tests/support/scratch_folder.h"

extern char** environ;

namespace integration {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::string Corpus = PLOVEN_CORPUS_DIR;
const std::string LongSong = Corpus + "/mid/GRABBAG.MID";  // 80 s; looped, far longer than a test

uint32_t word32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// Empty when the WAV is whole: its chunk sizes add up to the file, and libsndfile reads the
// frames its header tells.
std::string wavProblem(const fs::path& path) {
  const std::string bytes = fileText(path);
  if (bytes.size() < 44 || bytes.substr(0, 4) != "RIFF") return "no RIFF header";
  if (word32(bytes, 4) + 8 != bytes.size()) return "the RIFF size is not the file's";
  size_t at = 12;
  while (at + 8 <= bytes.size() && bytes.substr(at, 4) != "data") at += 8 + word32(bytes, at + 4);
  if (at + 8 > bytes.size()) return "no data chunk";
  if (at + 8 + word32(bytes, at + 4) != bytes.size()) return "the data size is not the file's";
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return "libsndfile cannot read it";
  std::vector<int16_t> samples(static_cast<size_t>(info.frames));
  const sf_count_t read = sf_read_short(file, samples.data(), info.frames);
  sf_close(file);
  if (info.frames == 0 || read != info.frames) return "its frames cannot be read";
  return {};
}

double wavSeconds(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return 0;
  sf_close(file);
  return static_cast<double>(info.frames) / info.samplerate;
}

// Empty when the VGM log is whole: its end-of-file offset is the file's size, and its data ends
// with the end marker and the GD3 tag.
std::string vgmProblem(const fs::path& path) {
  const std::string bytes = fileText(path);
  if (bytes.size() < 0x80 || bytes.substr(0, 4) != "Vgm ") return "no VGM header";
  if (word32(bytes, 4) + 4 != bytes.size()) return "the end-of-file offset is not the file's";
  const uint32_t gd3 = word32(bytes, 0x14);
  if (gd3 == 0) return "no GD3 tag";
  const size_t tag = 0x14 + gd3;
  if (bytes.substr(tag, 4) != "Gd3 ") return "no GD3 tag where the header says";
  if (static_cast<uint8_t>(bytes[tag - 1]) != 0x66) return "no end marker before the GD3 tag";
  return {};
}

bool waitUntil(const std::function<bool()>& condition, int seconds) {
  for (int tries = 0; tries < seconds * 100; ++tries) {
    if (condition()) return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return condition();
}

std::function<bool()> grownPast(const fs::path& path, uintmax_t bytes) {
  return [path, bytes] {
    std::error_code error;
    return fs::file_size(path, error) > bytes && !error;
  };
}

// The processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = fileText(entry.path() / "stat");
    const size_t afterName = stat.rfind(')');
    if (afterName == std::string::npos) continue;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + afterName + 1, " %*c %d", &ppid) == 1 && ppid == parent) {
      children.push_back(std::stoi(name));
    }
  }
  return children;
}

bool alive(pid_t pid) {
  return ::kill(pid, 0) == 0 &&
         fileText("/proc/" + std::to_string(pid) + "/stat").find(") Z") == std::string::npos;
}

// Where a launched program's standard output or error goes.
enum class Stream {
  File,        // kept, to read afterwards
  ClosedPipe,  // a pipe whose reader has gone, as `| true` or a `| tee` that a Ctrl-C ended
};

struct Launch {
  std::vector<std::string> command;  // the program and its arguments
  fs::path directory;
  Stream out = Stream::File;
  Stream err = Stream::File;
  bool ownGroup = false;                 // leads a process group, as a shell's job does
  bool ignoresChildSignal = false;       // SIGCHLD ignored, as some callers leave it
  std::vector<std::string> environment;  // added to this process's
};

Launch launchIn(const fs::path& directory, std::vector<std::string> command) {
  Launch launch;
  launch.command = std::move(command);
  launch.directory = directory;
  return launch;
}

// A program started as `Launch` says, its standard output and error kept in `logs`.
class Launched {
 public:
  Launched(const Launch& launch, const fs::path& logs)
      : outFile_(logs / "out.txt"), errFile_(logs / "err.txt") {
    std::vector<std::string> environment(launch.environment);
    for (char** variable = environ; *variable != nullptr; ++variable) {
      environment.emplace_back(*variable);
    }
    std::vector<std::string> arguments = launch.command;
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const int outFd = streamFor(launch.out, outFile_);
    const int errFd = streamFor(launch.err, errFile_);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (launch.ownGroup) ::setpgid(0, 0);
      if (launch.ignoresChildSignal) ::signal(SIGCHLD, SIG_IGN);
      const int nothing = ::open("/dev/null", O_RDONLY);
      ::dup2(nothing, 0);
      ::dup2(outFd, 1);
      ::dup2(errFd, 2);
      if (::chdir(launch.directory.c_str()) != 0) ::_exit(126);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (launch.ownGroup) ::setpgid(pid_, pid_);
    ::close(outFd);
    ::close(errFd);
  }
  ~Launched() {
    if (!waited_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  Launched(const Launched&) = delete;
  Launched& operator=(const Launched&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code, 128 + the signal for a run a signal ended; the run is killed after `seconds`.
  int wait(int seconds = 120) {
    int status = 0;
    for (int waited = 0; ::waitpid(pid_, &status, WNOHANG) == 0; ++waited) {
      if (waited == seconds * 100) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string out() const { return fileText(outFile_); }
  std::string err() const { return fileText(errFile_); }

 private:
  static int streamFor(Stream stream, const fs::path& file) {
    if (stream == Stream::File) return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    ::close(ends[0]);
    return ends[1];
  }

  fs::path outFile_;
  fs::path errFile_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

std::vector<std::string> hiddenFiles(const fs::path& folder) {
  std::vector<std::string> hidden;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".")) hidden.push_back(entry.path());
  }
  return hidden;
}

class EarlyEnd : public ::testing::Test {
 protected:
  test_support::ScratchFolder scratch_;
  test_support::ScratchFolder logs_;
  test_support::ScratchFolder serverLogs_;
  const fs::path& dir_ = scratch_.root();
};

// A render whose reader has gone or that a Ctrl-C ends: its files are whole, and the exit code
// says how the run ended.
TEST_F(EarlyEnd, ARenderFinishesItsFilesWhateverBecameOfItsOutputs) {
  const std::vector<std::string> song = {Corpus + "/mid/freedoom_e2m5.mid", "/d1", "/mgm", "/p9"};
  const struct {
    const char* finding;
    std::vector<std::string> song;
    Stream out;
    Stream err;
    int signal;  // sent once the sound file has grown; 0 for none
    int exitCode;
  } rows[] = {
      {"a closed standard output (| true)", song, Stream::ClosedPipe, Stream::File, 0, 0},
      {"a closed standard error", song, Stream::File, Stream::ClosedPipe, 0, 0},
      {"Ctrl-C on | tee: the reader ends at once, the render fades out",
       {LongSong, "/d1", "/mgm", "/p9", "/r60"},
       Stream::ClosedPipe,
       Stream::ClosedPipe,
       SIGINT,
       130},
  };
  // What an undisturbed run writes.
  Launched reference(launchIn(dir_, {PLOVEN_BINARY, "--render=whole.wav", "--capture=whole.vgm",
                                     song[0], song[1], song[2], song[3]}),
                     logs_.root());
  ASSERT_EQ(reference.wait(), 0) << reference.err();
  for (const auto& row : rows) {
    fs::remove(dir_ / "p.wav");
    fs::remove(dir_ / "p.vgm");
    std::vector<std::string> command = {PLOVEN_BINARY, "--render=p.wav", "--capture=p.vgm"};
    command.insert(command.end(), row.song.begin(), row.song.end());
    Launch launch = launchIn(dir_, command);
    launch.out = row.out;
    launch.err = row.err;
    Launched run(launch, logs_.root());
    if (row.signal != 0) {
      ASSERT_TRUE(waitUntil(grownPast(dir_ / "p.wav", 2'000'000), 30)) << row.finding;
      ::kill(run.pid(), row.signal);
    }
    EXPECT_EQ(run.wait(), row.exitCode) << row.finding << ": " << run.err();
    EXPECT_EQ(wavProblem(dir_ / "p.wav"), "") << row.finding;
    EXPECT_EQ(vgmProblem(dir_ / "p.vgm"), "") << row.finding;
    if (row.signal == 0) {
      EXPECT_TRUE(fileText(dir_ / "p.wav") == fileText(dir_ / "whole.wav")) << row.finding;
      EXPECT_TRUE(fileText(dir_ / "p.vgm") == fileText(dir_ / "whole.vgm")) << row.finding;
    } else {
      EXPECT_GT(wavSeconds(dir_ / "p.wav"), 10) << row.finding;
    }
    EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>()) << row.finding;
  }
}

// A song that ends within its first tick never sounds: the run fails and the earlier files stay.
TEST_F(EarlyEnd, ARunThatFailsBeforeAnySoundLeavesTheEarlierFilesAndSaysSo) {
  std::ofstream(dir_ / "e.mid", std::ios::binary)
      << std::string("MThd\0\0\0\6\0\1\0\2\0\140MTrk\0\0\0\0MTrk\0\0\0\0", 30);
  std::ofstream(dir_ / "keep.wav") << "an earlier render";
  std::ofstream(dir_ / "keep.vgm") << "an earlier log";
  Launched run(
      launchIn(dir_, {PLOVEN_BINARY, "--render=keep.wav", "--capture=keep.vgm", "e.mid", "/d1"}),
      logs_.root());
  EXPECT_EQ(run.wait(), 1) << run.err();
  EXPECT_TRUE(fileText(dir_ / "keep.wav") == "an earlier render");
  EXPECT_TRUE(fileText(dir_ / "keep.vgm") == "an earlier log");
  EXPECT_NE(run.err().find("keep.wav or keep.vgm left as it was"), std::string::npos) << run.err();
  EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>());
}

// --render-each and what may happen to it or its children while they run.
TEST_F(EarlyEnd, RenderEachStopsItsChildrenOnceAndTellsEachEntryByItsOwnEnd) {
  enum class Action {
    None,
    InterruptParent,  // kill -INT to the parent alone
    InterruptGroup,   // a Ctrl-C at the terminal: the parent's whole process group
    TerminateChild,   // kill -TERM to the child alone
    KillParent,       // kill -KILL to the parent
  };
  const std::string longEntry = LongSong + " /d1 /mgm /p9 /r40";
  const struct {
    const char* finding;
    std::vector<std::string> entries;
    Action action;
    Stream err;
    bool ignoresChildSignal;
    std::optional<int> exitCode;  // none for a parent killed
    std::vector<std::string> reported;
    bool filesWhole;
    bool sameAsSingleRenders = false;  // each file holds what its entry's own render gives
  } rows[] = {
      {"a closed standard error orphaned the children",
       {Corpus + "/mid/TEST16.MID /d0", Corpus + "/cmf/2.CMF /d0"},
       Action::None,
       Stream::ClosedPipe,
       false,
       0,
       {},
       true,
       true},
      {"an interrupt to the parent alone was not passed on",
       {longEntry, longEntry},
       Action::InterruptParent,
       Stream::File,
       false,
       130,
       {"GRABBAG.wav: entry 1 (", ") failed: stopped by signal 2 (Interrupt)\n",
        "GRABBAG-2.wav: entry 2 ("},
       true},
      {"a Ctrl-C that reached the parent and its children",
       {longEntry, longEntry},
       Action::InterruptGroup,
       Stream::File,
       false,
       130,
       {") failed: stopped by signal 2 (Interrupt)\n", "0 rendered"},
       true},
      {"a child stopped by a signal was reported by its exit line",
       {longEntry},
       Action::TerminateChild,
       Stream::File,
       false,
       1,
       {") failed: stopped by signal 15 (Terminated)\n"},
       true},
      {"with SIGCHLD ignored a failed entry counted as rendered",
       {"NOSUCH.MID /d0", Corpus + "/mid/TEST16.MID /d0"},
       Action::None,
       Stream::File,
       true,
       1,
       {"NOSUCH.wav: entry 1 (NOSUCH.MID /d0) failed: ", "1 rendered", "1 failed (entry 1)"},
       false},
      {"children ran on after the parent was killed",
       {longEntry, longEntry},
       Action::KillParent,
       Stream::File,
       false,
       std::nullopt,
       {},
       true},
  };
  for (const auto& row : rows) {
    const fs::path out = dir_ / "out";
    fs::remove_all(out);
    std::ofstream list(dir_ / "list.rsp");
    for (const std::string& entry : row.entries) list << entry << "\n";
    list.close();
    Launch launch = launchIn(dir_, {PLOVEN_BINARY, "--render-each=out", "@list.rsp"});
    launch.err = row.err;
    launch.ownGroup = row.action == Action::InterruptGroup;
    launch.ignoresChildSignal = row.ignoresChildSignal;
    Launched run(launch, logs_.root());
    std::vector<pid_t> children;
    if (row.action != Action::None) {
      ASSERT_TRUE(waitUntil(grownPast(out / "GRABBAG.wav", 2'000'000), 30)) << row.finding;
      children = childrenOf(run.pid());
      ASSERT_EQ(children.size(), row.entries.size()) << row.finding;
    }
    switch (row.action) {
      case Action::None:
        break;
      case Action::InterruptParent:
        ::kill(run.pid(), SIGINT);
        break;
      case Action::InterruptGroup:
        ::kill(-run.pid(), SIGINT);
        break;
      case Action::TerminateChild:
        ::kill(children.front(), SIGTERM);
        break;
      case Action::KillParent:
        ::kill(run.pid(), SIGKILL);
        break;
    }
    const int exitCode = run.wait();
    if (row.exitCode) {
      EXPECT_EQ(exitCode, *row.exitCode) << row.finding << ": " << run.err();
    }
    for (const pid_t child : children) {
      EXPECT_TRUE(waitUntil([child] { return !alive(child); }, 15)) << row.finding;
    }
    for (const std::string& fragment : row.reported) {
      EXPECT_NE(run.err().find(fragment), std::string::npos) << row.finding << ": " << run.err();
    }
    if (row.filesWhole) {
      ASSERT_TRUE(fs::is_directory(out)) << row.finding;
      for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
        EXPECT_EQ(wavProblem(entry.path()), "") << row.finding << ": " << entry.path();
      }
      EXPECT_EQ(hiddenFiles(out), std::vector<std::string>()) << row.finding;
    }
    for (const std::string& entry : row.entries) {
      if (!row.sameAsSingleRenders) break;
      const std::string song = entry.substr(0, entry.find(' '));
      Launched single(launchIn(dir_, {PLOVEN_BINARY, "--render=single.wav", song, "/d0"}),
                      logs_.root());
      ASSERT_EQ(single.wait(), 0) << song;
      EXPECT_TRUE(fileText(out / (fs::path(song).stem().string() + ".wav")) ==
                  fileText(dir_ / "single.wav"))
          << row.finding << ": " << song;
    }
  }
}

// The window program on a virtual X display: signals and a display that goes away end the run as
// Alt-X does, with the log complete.
TEST_F(EarlyEnd, TheWindowFinishesItsFilesOnASignalOrALostDisplay) {
  const fs::path window = fs::path(PLOVEN_BINARY).parent_path() / "ploven-window";
  if (!fs::exists(window) || std::system("command -v Xvfb >/dev/null && "
                                         "command -v xdotool >/dev/null") != 0) {
    GTEST_SKIP() << "needs ploven-window, Xvfb and xdotool";
  }
  enum class Action { HangUp, DisplayGone };
  const struct {
    const char* finding;
    bool pressEnter;
    Action action;
    int exitCode;
  } rows[] = {
      {"a hang-up before Enter left the hidden staging file", false, Action::HangUp, 129},
      {"a hang-up while playing left a partial log", true, Action::HangUp, 129},
      {"a lost X connection ended the process with a partial log", true, Action::DisplayGone, 2},
  };
  for (const auto& row : rows) {
    std::ofstream(dir_ / "w.vgm") << "an earlier log";
    // Xvfb takes a free display and writes its number to descriptor 3, here a file.
    const fs::path displayFile = serverLogs_.path("display");
    fs::remove(displayFile);
    Launched server(launchIn(dir_, {"/bin/sh", "-c",
                                    "exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp "
                                    "3>\"$0\"",
                                    displayFile.string()}),
                    serverLogs_.root());
    ASSERT_TRUE(
        waitUntil([&] { return fileText(displayFile).find('\n') != std::string::npos; }, 20));
    const std::string number = fileText(displayFile);
    const std::string display = ":" + number.substr(0, number.find('\n'));
    Launch launch =
        launchIn(dir_, {window.string(), "--capture=w.vgm", LongSong, "/d1", "/mgm", "/p9"});
    launch.environment = {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy"};
    Launched run(launch, logs_.root());
    const std::string xdotool = "DISPLAY=" + display + " timeout 20 xdotool ";
    ASSERT_EQ(std::system((xdotool + "search --sync --name PLOVEN >/dev/null").c_str()), 0)
        << row.finding;
    if (row.pressEnter) {
      ASSERT_EQ(std::system((xdotool + "key Return").c_str()), 0) << row.finding;
      ASSERT_TRUE(waitUntil([&] { return fileText(dir_ / "w.vgm").starts_with("Vgm "); }, 10))
          << row.finding;
      std::this_thread::sleep_for(milliseconds(1500));
    }
    if (row.action == Action::HangUp) {
      ::kill(run.pid(), SIGHUP);
    } else {
      ::kill(server.pid(), SIGTERM);
    }
    EXPECT_EQ(run.wait(30), row.exitCode) << row.finding << ": " << run.err();
    if (row.pressEnter) {
      EXPECT_EQ(vgmProblem(dir_ / "w.vgm"), "") << row.finding;
    } else {
      EXPECT_TRUE(fileText(dir_ / "w.vgm") == "an earlier log") << row.finding;
    }
    EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>()) << row.finding;
    ::kill(server.pid(), SIGTERM);
    server.wait(10);
  }
}

}  // namespace
}  // namespace integration
