#pragma once
// What --render-each shows while it runs. On a terminal: a line per finished song, and below them
// one line per running song (its file name, a bar and its percentage), redrawn in place. A running
// song's line is cut to the terminal's width (terminal_line.h), its bar made shorter first, so that
// the rows to go back over are the lines drawn; a finished song's line is printed whole, once,
// after the block of running lines has been cleared, so that a line that wraps leaves nothing of
// them behind. Elsewhere only the plain line per finished song. Both end with the summary line. A
// running song's percentage is what its child sends on its progress channel (progress_channel.h).

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace platform::host {

class RenderEachDisplay {
 public:
  static constexpr size_t NameColumns = 24;
  static constexpr int BarCells = 30;
  static constexpr int ShortestBarCells = 8;

  // `columns` 0: the terminal's width, asked at each redraw.
  RenderEachDisplay(std::FILE* out, bool terminal, int columns = 0)
      : out_(out), terminal_(terminal), columns_(columns) {}

  void started(size_t entry, std::string name);
  void progressed(size_t entry, int percent);
  // The song's line of record; the song is no longer running.
  void finished(size_t entry, std::string line);
  void summary(const std::string& line);

  // Brings a terminal's lines up to date, at most a few times a second unless `now` is asked.
  void redraw(bool now = false);

 private:
  struct Running {
    size_t entry;
    std::string name;
    int percent = 0;
    std::chrono::steady_clock::time_point start;
  };

  std::FILE* out_;
  bool terminal_;
  int columns_;
  std::vector<Running> running_;
  std::vector<std::string> pending_;  // finished lines not yet printed on the terminal
  int drawnLines_ = 0;                // running lines drawn below the finished ones
  bool changed_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace platform::host
