// The window program on virtual X screens of a given size (Xvfb), keys typed with xdotool: the
// window fits the screen, showing the whole picture smaller where the screen is smaller than it;
// Ctrl-C in the window ends the run as it ends a render; a display nobody serves is named.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/run_ploven.h"
#include "tests/support/scratch_folder.h"

namespace integration {
namespace {

namespace fs = std::filesystem;

const std::string Corpus = PLOVEN_CORPUS_DIR;
const fs::path WindowProgram = fs::path(PLOVEN_BINARY).parent_path() / "ploven-window";

bool windowToolsPresent() {
  return fs::exists(WindowProgram) &&
         std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") == 0;
}

// An Xvfb server with one screen of `size` ("800x600"), on a display it chose free.
class VirtualScreen {
 public:
  explicit VirtualScreen(const std::string& size) {
    int number[2];
    if (::pipe(number) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(number[0]);
      const std::string fd = std::to_string(number[1]);
      const std::string screen = size + "x24";
      // Nothing of the server's may hold the test's output open: ctest waits for it to close.
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(number[1]);
    // The number ends with a newline; it may come in more than one read.
    std::string text;
    char byte = 0;
    while (text.size() < 16 && ::read(number[0], &byte, 1) == 1 && byte != '\n') text += byte;
    ::close(number[0]);
    if (byte == '\n' && !text.empty()) display_ = ":" + text;
  }
  ~VirtualScreen() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  const std::string& display() const { return display_; }
  // xdotool on this screen; true when it succeeded.
  bool xdotool(const std::string& arguments) const {
    return std::system(("DISPLAY=" + display_ + " timeout 20 xdotool " + arguments).c_str()) == 0;
  }
  // The PLOVEN window's place and size as xdotool tells them: "X Y WIDTH HEIGHT".
  std::string windowGeometry() const {
    const std::string command = "DISPLAY=" + display_ +
                                " timeout 20 xdotool search --sync --name PLOVEN "
                                "getwindowgeometry --shell | tr '\\n' ' '";
    std::string text;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
      ::pclose(pipe);
    }
    return text;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The window program on `screen` with `arguments`, run on a thread of its own while the test types.
class WindowRun {
 public:
  WindowRun(const VirtualScreen& screen, const std::vector<std::string>& arguments,
            const fs::path& directory) {
    std::vector<std::string> command{"/usr/bin/env", "DISPLAY=" + screen.display(),
                                     "SDL_AUDIODRIVER=dummy", PLOVEN_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    thread_ = std::thread([this, command, directory] {
      run_ = runCommand(command, directory.string(), {.timeoutSeconds = 30});
    });
  }
  ~WindowRun() {
    if (thread_.joinable()) thread_.join();
  }
  const ProgramRun& finished() {
    thread_.join();
    return run_;
  }

 private:
  ProgramRun run_;
  std::thread thread_;
};

TEST(WindowScreen, TheWindowFitsTheScreenAndBelowScaleOneShowsTheWholePicture) {
  if (!windowToolsPresent()) GTEST_SKIP() << "needs ploven-window, Xvfb and xdotool";
  const struct {
    const char* finding;
    const char* screen;
    std::optional<std::string> scale;
    const char* geometry;
    const char* note;  // on standard error; empty: none
  } rows[] = {
      {"a screen smaller than the picture cropped it", "640x400", std::nullopt,
       "X=53 Y=0 WIDTH=533 HEIGHT=400", ""},
      {"--scale=3 ran off the screen", "800x600", "--scale=3", "X=80 Y=60 WIDTH=640 HEIGHT=480",
       "ploven: --scale=3 makes a 1920 x 1440 window, larger than the 800 x 600 of the screen that "
       "windows may use; the window opens at scale 1 (640 x 480)\n"},
      {"--scale=2 on a screen it fits", "1600x1200", "--scale=2",
       "X=160 Y=120 WIDTH=1280 HEIGHT=960", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.finding);
    test_support::ScratchFolder scratch;
    const VirtualScreen screen(row.screen);
    ASSERT_FALSE(screen.display().empty());
    std::vector<std::string> arguments{Corpus + "/mid/TEST16.MID", "/d1", "/mgm", "/p9"};
    if (row.scale) arguments.insert(arguments.begin(), *row.scale);
    WindowRun window(screen, arguments, scratch.root());
    const std::string geometry = screen.windowGeometry();
    EXPECT_NE(geometry.find(row.geometry), std::string::npos) << geometry;
    EXPECT_TRUE(screen.xdotool("key alt+x"));
    const ProgramRun& run = window.finished();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, row.note);
  }
}

TEST(WindowScreen, CtrlCInTheWindowEndsTheRunAsItEndsARender) {
  if (!windowToolsPresent()) GTEST_SKIP() << "needs ploven-window, Xvfb and xdotool";
  test_support::ScratchFolder scratch;
  const VirtualScreen screen("1024x768");
  ASSERT_FALSE(screen.display().empty());
  // The log shows the run ended as Alt-X ends it, its file complete.
  WindowRun window(screen,
                   {"--capture=song.vgm", Corpus + "/mid/GRABBAG.MID", "/d1", "/mgm", "/p9"},
                   scratch.root());
  ASSERT_NE(screen.windowGeometry(), "");
  EXPECT_TRUE(screen.xdotool("key Return"));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(screen.xdotool("key ctrl+c"));
  const ProgramRun& run = window.finished();
  EXPECT_EQ(run.exitCode, 130) << "the key once reached the program, which ignores it: " << run.err;
  EXPECT_GT(fs::file_size(scratch.root() / "song.vgm"), 1000u);
}

TEST(WindowScreen, ADisplayNobodyServesIsNamedWithWhatToDo) {
  if (!fs::exists(WindowProgram)) GTEST_SKIP() << "needs ploven-window";
  // A display number no server of this machine has taken.
  int number = 98;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
  const std::string display = ":" + std::to_string(number);
  const ProgramRun run =
      runCommand({"/usr/bin/env", "DISPLAY=" + display, "WAYLAND_DISPLAY=", PLOVEN_BINARY,
                  Corpus + "/mid/TEST16.MID", "/d1"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(
      run.err.starts_with("ploven: no window could be opened: no X server answers on "
                          "display " +
                          display + " (DISPLAY=" + display + ")"))
      << run.err;
  EXPECT_NE(run.err.find("--headless or --render=FILE.wav"), std::string::npos) << run.err;
  // The line's warning is told once, though the window is a program of its own.
  EXPECT_TRUE(run.warnings.starts_with("ploven: warning: no /m: ")) << run.warnings;
  EXPECT_EQ(run.warnings.find('\n'), run.warnings.size() - 1) << run.warnings;
}

}  // namespace
}  // namespace integration
