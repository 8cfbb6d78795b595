// --render-each's own parts: the file names it gives the songs, the channel a child tells its
// progress on, what it hands on to the children and the options it refuses beside it.
#include "platform/host/render_each.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/progress_channel.h"
#include "platform/host/render_each_display.h"
#include "platform/host/render_each_names.h"
#include "platform/host/render_progress.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/terminal_screen.h"

namespace platform::host {
namespace {

TEST(RenderEachNames, TheSongIsTheLinesFileNameWithoutFoldersOrExtension) {
  struct Case {
    const char* line;
    const char* song;
  };
  const Case cases[] = {
      {"GRABBAG.MID /D1 /MGM /P9", "GRABBAG"},
      {"demo\\OdeToJoy.cmf /d0", "OdeToJoy"},
      {"C:\\SND\\CMF\\ZARDOZ.CMF /D0 /V3", "ZARDOZ"},
      {"C:SONG.MID /D0", "SONG"},
      {"  song.mid   /d0", "song"},
      {"song.mid\t;a comment /d0", "song"},
      {"my.song.mid /d0", "my.song"},
      {"noextension /d0", "noextension"},
      {".hidden /d0", ".hidden"},
      // The options start at the first "/", as the player reads the line.
      {"sub/song.mid /d0", "sub"},
      {"folder\\ /d0", ""},
      {".. /d0", ""},
      {"/d0", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(songName(c.line), c.song) << c.line;
}

TEST(RenderEachNames, ASecondSongOfOneNameGetsASuffixInListOrder) {
  struct Case {
    std::vector<std::string> entries;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{"A.MID /D0", "B.MID /D0"}, {"A.wav", "B.wav"}},
      {{"A.MID /D0", "A.MID /D1", "x\\A.CMF /D0"}, {"A.wav", "A-2.wav", "A-3.wav"}},
      // The names stay apart on a file system that folds case.
      {{"song.mid /d0", "SONG.MID /D1"}, {"song.wav", "SONG-2.wav"}},
      // A song that is itself called like a suffixed name does not take another's file.
      {{"A.MID /D0", "A.MID /D0", "A-2.MID /D0"}, {"A.wav", "A-2.wav", "A-2-2.wav"}},
      {{"A-2.MID /D0", "A.MID /D0", "A.MID /D0"}, {"A-2.wav", "A.wav", "A-3.wav"}},
      // A line that names no file is called after its place in the list.
      {{"/d0", "A.MID /D0", ".. /d0"}, {"entry-1.wav", "A.wav", "entry-3.wav"}},
  };
  for (const Case& c : cases) EXPECT_EQ(outputNames(c.entries, ".wav"), c.names);
  EXPECT_EQ(outputNames({"A.MID /D0", "a.cmf /d0"}, ".flac"),
            (std::vector<std::string>{"A.flac", "a-2.flac"}));
}

// Both ends of a progress channel, closed at the end of the test.
class ChannelPair {
 public:
  ChannelPair() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~ChannelPair() {
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  ChannelPair(const ChannelPair&) = delete;
  ChannelPair& operator=(const ChannelPair&) = delete;

  int childEnd() const { return fds_[1]; }
  // What the child end has sent so far.
  std::string received() const {
    std::string text;
    char buffer[256];
    for (ssize_t count; (count = ::recv(fds_[0], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
      text.append(buffer, static_cast<size_t>(count));
    }
    return text;
  }

 private:
  int fds_[2];
};

// What a render's progress sends on its channel for an entry of 1000 ticks played to its end, a
// loop of it and an entry of no length.
std::string sentProgress(bool terminal) {
  const ChannelPair channel;
  std::FILE* bar = std::tmpfile();
  RenderProgress progress(bar, terminal, 0, ProgressChannel(channel.childEnd()));
  progress.entryStarted("C:\\SONGS\\A.MID", 1000, 0);
  for (const uint32_t position : {100, 100, 105, 420, 999, 1000, 1200}) {
    progress.entryPosition(position, 0);
  }
  progress.entryStarted("C:\\SONGS\\A.MID", 1000, 0);
  progress.entryStarted("C:\\SONGS\\EMPTY.MID", 0, 0);
  std::fclose(bar);
  return channel.received();
}

TEST(ProgressChannel, ARenderSendsThePercentageItsBarShowsWhetherItDrawsTheBarOrNot) {
  EXPECT_EQ(sentProgress(true), "0\n10\n42\n99\n100\n0\n100\n");
  EXPECT_EQ(sentProgress(false), sentProgress(true));
}

TEST(ProgressChannel, TheParentReadsTheNewestCompleteLine) {
  const struct {
    const char* received;
    std::optional<int> percent;
  } cases[] = {
      {"", std::nullopt},
      {"4", std::nullopt},
      {"0\n", 0},
      {"42\n4", 42},
      {"0\n10\n42\n", 42},
      {"99\n100\n", 100},
      {"42\n\n", std::nullopt},
      {"101\n", std::nullopt},
      {"-5\n", std::nullopt},
      {"] 42%\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(lastReportedPercent(c.received), c.percent) << c.received;
}

TEST(ProgressChannel, OnlyASocketNamedInTheEnvironmentIsSentTo) {
  const ChannelPair channel;
  ::setenv(ProgressChannelVariable, std::to_string(channel.childEnd()).c_str(), 1);
  ProgressChannel::fromEnvironment().report(7);
  EXPECT_EQ(channel.received(), "7\n");
  for (const char* named : {"", "x", "-1", "3x"}) {
    ::setenv(ProgressChannelVariable, named, 1);
    ProgressChannel::fromEnvironment().report(8);
  }
  ::unsetenv(ProgressChannelVariable);
  ProgressChannel::fromEnvironment().report(9);
  EXPECT_EQ(channel.received(), "") << "none of these names the socket";

  // A descriptor left over in a user's environment that is a file gets nothing written to it.
  std::FILE* file = std::tmpfile();
  ProgressChannel(fileno(file)).report(10);
  EXPECT_EQ(std::ftell(file), 0);
  std::fseek(file, 0, SEEK_END);
  EXPECT_EQ(std::ftell(file), 0);
  std::fclose(file);
}

TEST(RenderEachDisplay, LinesFitTheTerminalAndAWrappedLineLeavesNothingBehind) {
  const std::string failure =
      "A-SONG-WITH-A-NAME-LONGER-THAN-ANY-TERMINAL-COLUMN.wav: entry 2 (SONG.MID /d1) failed: "
      "PLOVEN: 51; the song has 17 tracks, and PLOVEN plays at most 16";
  for (const size_t columns : {size_t{40}, size_t{60}, size_t{120}}) {
    SCOPED_TRACE(columns);
    std::FILE* out = std::tmpfile();
    RenderEachDisplay display(out, true, static_cast<int>(columns));
    display.started(0, "A-SONG-WITH-A-NAME-LONGER-THAN-ANY-TERMINAL-COLUMN.wav");
    display.started(1, "SHORT.wav");
    display.started(2, "GRABBAG.wav");
    display.progressed(0, 98);
    display.progressed(1, 40);
    display.redraw(true);
    display.finished(0, failure);
    display.progressed(1, 70);
    display.redraw(true);
    display.finished(1, "SHORT.wav: entry 3 rendered in 1.0 s");
    display.redraw(true);
    display.summary("ploven: 3 entries, 2 rendered to out, 1 failed (entry 2), 3 at a time");
    std::string written(8192, '\0');
    std::rewind(out);
    written.resize(std::fread(written.data(), 1, written.size(), out));
    std::fclose(out);

    test_support::TerminalScreen screen(columns);
    screen.write(written);
    // The finished lines and the summary as the terminal wraps them, and nothing of the running
    // lines, none of which wrapped.
    std::vector<std::string> expected;
    int wraps = 0;
    for (const std::string& line :
         {failure, std::string("SHORT.wav: entry 3 rendered in 1.0 s"),
          std::string("ploven: 3 entries, 2 rendered to out, 1 failed (entry 2), 3 at a time")}) {
      for (size_t at = 0; at < line.size(); at += columns) {
        std::string row = line.substr(at, columns);
        row.erase(row.find_last_not_of(' ') + 1);
        expected.push_back(row);
      }
      wraps += static_cast<int>((line.size() - 1) / columns);
    }
    EXPECT_EQ(screen.rows(), expected) << screen.text();
    EXPECT_EQ(screen.wraps(), wraps) << screen.text();
  }
}

TEST(RenderEach, EveryHostOptionButItsOwnPassesToTheChildren) {
  EXPECT_EQ(childOptions({"--opl=mame", "--render-each=out", "--rate=22050", "--jobs=4", "--flac",
                          "--headless", "--no-card", "--max-time=30", "--"}),
            (std::vector<std::string>{"--opl=mame", "--rate=22050", "--no-card", "--max-time=30"}));
}

TEST(RenderEach, OptionsThatMakeNoSenseBesideItAreRefused) {
  struct Case {
    std::vector<std::string> arguments;
    bool refused;
  };
  const Case cases[] = {
      {{"--render-each=out", "--jobs=3", "--flac", "--opl=ken", "@list.rsp"}, false},
      {{"--render-each=out", "--headless", "--max-time=20", "@list.rsp"}, false},
      {{"--render-each=out", "--render=a.wav", "@list.rsp"}, true},
      {{"--render-each=out", "--keys=enter", "@list.rsp"}, true},
      {{"--render-each=out", "--screenshot=a.png", "@list.rsp"}, true},
      {{"--render-each=out", "--capture=a.vgm", "@list.rsp"}, true},
      {{"--jobs=2", "song.mid", "/d0"}, true},
      {{"--flac", "--render=a.flac", "song.mid", "/d0"}, true},
      {{"--render-each=", "@list.rsp"}, true},
      {{"--render-each=out", "--jobs=0", "@list.rsp"}, true},
      {{"--render-each=out", "--jobs=many", "@list.rsp"}, true},
      {{"--render-each=out", "--flac=yes", "@list.rsp"}, true},
  };
  for (const Case& c : cases) {
    const std::string error = parseHostOptions(c.arguments).error;
    EXPECT_EQ(!error.empty(), c.refused) << c.arguments[1] << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  EXPECT_TRUE(parseHostOptions({"--render-each=out", "@list.rsp"}).options.runsHeadless());
}

TEST(RenderEach, TheLongestEntriesStartFirstAndTiesKeepListOrder) {
  struct Case {
    std::vector<uint64_t> lengths;
    std::vector<size_t> order;
  };
  const Case cases[] = {
      {{}, {}},
      {{5}, {0}},
      {{1, 2, 3}, {2, 1, 0}},
      {{3, 2, 1}, {0, 1, 2}},
      {{4, 9, 4, 0, 9}, {1, 4, 0, 2, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(longestFirst(c.lengths), c.order);
}

// The children start in the order asked for, while each entry keeps its own file and its own
// number in the report. The child is a script that notes its line and writes its file.
TEST(RenderEach, ChildrenStartInTheStartOrderAndKeepTheirOwnFiles) {
  test_support::ScratchFolder scratch;
  const std::string log = scratch.path("started.txt");
  const std::string program = scratch.path("child.sh");
  {
    std::ofstream script(program);
    script << "#!/bin/sh\necho \"$3\" >> '" << log << "'\necho \"$3\" > \"${1#--render=}\"\n";
  }
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  RenderEachRun run;
  run.directory = scratch.path("out");
  ASSERT_EQ(prepareOutputFolder(run.directory), "");
  run.entries = {"A.MID /D0", "B.MID /D0", "C.MID /D0"};
  run.startOrder = {2, 0, 1};
  run.program = program;
  std::FILE* messages = std::tmpfile();
  EXPECT_EQ(renderEach(run, messages, false), 0);

  std::ifstream started(log);
  std::stringstream startedLines;
  startedLines << started.rdbuf();
  EXPECT_EQ(startedLines.str(), "C.MID /D0\nA.MID /D0\nB.MID /D0\n");
  for (const char* song : {"A", "B", "C"}) {
    std::ifstream file(run.directory + "/" + song + ".wav");
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line, std::string(song) + ".MID /D0");
  }
  std::rewind(messages);
  std::string report;
  for (int c = std::fgetc(messages); c != EOF; c = std::fgetc(messages)) report += char(c);
  std::fclose(messages);
  EXPECT_NE(report.find("C.wav: entry 3 rendered"), std::string::npos) << report;
  EXPECT_NE(report.find("A.wav: entry 1 rendered"), std::string::npos) << report;
  EXPECT_LT(report.find("C.wav: entry 3"), report.find("A.wav: entry 1")) << report;
}

}  // namespace
}  // namespace platform::host
