// What a run shows on a terminal, read back through a model of one
// (tests/support/terminal_screen.h) from a pseudo-terminal of a given width: the bar's and
// --render-each's lines fit the width, a Ctrl-C the terminal echoes leaves the exit line on a line
// of its own, and a steady song shows one length from its start to its end.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/terminal_screen.h"

namespace integration {
namespace {

namespace fs = std::filesystem;

const std::string Corpus = PLOVEN_CORPUS_DIR;
const std::string Grabbag = Corpus + "/mid/GRABBAG.MID";  // 62 s at one tempo

struct TerminalRun {
  int exitCode = -1;
  std::string written;  // everything the program wrote to the terminal, and the terminal's echo
};

// Runs ploven in `directory` on a pseudo-terminal `columns` wide. Once `typeCtrlCAfter` is among
// what it wrote, Ctrl-C is typed: the terminal echoes "^C" and sends SIGINT, as a shell's would.
TerminalRun runOnTerminal(const std::vector<std::string>& arguments, const fs::path& directory,
                          unsigned short columns,
                          const std::optional<std::string>& typeCtrlCAfter = std::nullopt) {
  std::vector<std::string> command{PLOVEN_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  winsize size{};
  size.ws_col = columns;
  size.ws_row = 40;
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  TerminalRun run;
  if (pid < 0) return run;
  bool typed = false;
  for (int waited = 0; waited < 120 * 20;) {
    pollfd watched{terminal, POLLIN, 0};
    if (::poll(&watched, 1, 50) == 0) {
      ++waited;
      continue;
    }
    char buffer[4096];
    const ssize_t count = ::read(terminal, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;  // the program has ended and closed the terminal
    run.written.append(buffer, static_cast<size_t>(count));
    if (typeCtrlCAfter && !typed && run.written.find(*typeCtrlCAfter) != std::string::npos) {
      typed = ::write(terminal, "\x03", 1) == 1;
    }
  }
  ::close(terminal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

test_support::TerminalScreen shown(const TerminalRun& run, size_t columns) {
  test_support::TerminalScreen screen(columns);
  screen.write(run.written);
  return screen;
}

TEST(TerminalOutput, CtrlCDuringARenderEndsTheBarsLineBeforeTheExitLine) {
  for (const unsigned short columns : {60, 120}) {
    SCOPED_TRACE(columns);
    test_support::ScratchFolder scratch;
    // On a terminal of 60 columns the bar's line once took 59, and the echoed "^C" wrapped it.
    const TerminalRun run = runOnTerminal({"--render=song.wav", Grabbag, "/d1", "/mgm", "/p9"},
                                          scratch.root(), columns, "  3% ");
    EXPECT_EQ(run.exitCode, 130);
    const test_support::TerminalScreen screen = shown(run, columns);
    EXPECT_EQ(screen.wraps(), 0) << screen.text();
    const std::vector<std::string> rows = screen.rows();
    size_t exitLine = 0;
    while (exitLine < rows.size() && !rows[exitLine].starts_with("PLOVEN:")) ++exitLine;
    ASSERT_LT(exitLine, rows.size()) << "the exit line starts a row:\n" << screen.text();
    ASSERT_GT(exitLine, 0u) << screen.text();
    EXPECT_TRUE(rows[exitLine - 1].starts_with("GRABBAG.MID [")) << screen.text();
    EXPECT_NE(rows[exitLine - 1].find(" left"), std::string::npos) << screen.text();
    EXPECT_EQ(screen.text().find("time guard"), std::string::npos)
        << "a run that was stopped did not run long:\n"
        << screen.text();
    EXPECT_NE(screen.text().find("of sound written to song.wav"), std::string::npos)
        << screen.text();
  }
}

TEST(TerminalOutput, ASteadySongShowsOneLengthFromItsStartToItsEnd) {
  test_support::ScratchFolder scratch;
  const TerminalRun run =
      runOnTerminal({"--render=song.wav", Grabbag, "/d1", "/mgm", "/p9"}, scratch.root(), 120);
  EXPECT_EQ(run.exitCode, 0);
  std::set<std::string> lengths;
  const std::regex length(" / ([0-9:]+), ");
  for (std::sregex_iterator found(run.written.begin(), run.written.end(), length), end;
       found != end; ++found) {
    lengths.insert((*found)[1]);
  }
  EXPECT_EQ(lengths, std::set<std::string>{"1:02"}) << "once read 0:08, 0:31, ... 1:01, 1:02";
  const std::vector<std::string> rows = shown(run, 120).rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), "GRABBAG.MID [####################] 100% 1:02 / 1:02, 0:00 left");
}

TEST(TerminalOutput, RenderEachsLinesFitTheTerminalAndLeaveNothingBehind) {
  for (const unsigned short columns : {60, 120}) {
    SCOPED_TRACE(columns);
    test_support::ScratchFolder scratch;
    {
      std::ofstream list(scratch.path("LIST.RSP"));
      // A failure whose line is longer than the terminal ends while the others still run.
      list << "NOSUCHSN.MID /d1 /mgm /p9 ; a song that is not there, and a long comment\r\n"
           << Grabbag << " /d1 /mgm /p9\r\n"
           << Corpus << "/mid/TEST16.MID /d1 /mgm /p9\r\n"
           << Corpus << "/mid/chemistry_lab.mid /d0 /mgm\r\n";
    }
    const TerminalRun run =
        runOnTerminal({"--render-each=out", "--jobs=4", "@LIST.RSP"}, scratch.root(), columns);
    EXPECT_EQ(run.exitCode, 1);
    const test_support::TerminalScreen screen = shown(run, columns);
    for (const std::string& row : screen.rows()) {
      EXPECT_EQ(row.find('%'), std::string::npos) << "a running line left behind:\n"
                                                  << screen.text();
    }
    const std::string text = screen.text();
    EXPECT_NE(text.find("NOSUCHSN.wav: entry 1"), std::string::npos) << text;
    EXPECT_NE(text.find("GRABBAG.wav: entry 2 rendered in"), std::string::npos) << text;
    EXPECT_NE(text.find("ploven: 4 entries, 3 rendered"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace integration
