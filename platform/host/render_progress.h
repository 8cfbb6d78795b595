#pragma once
// The render host's progress on standard error: on a terminal, one bar per entry, redrawn in place
// as it moves and ended with the line when it is full: the entry's whole file name (shortened in
// the middle only when the terminal is too narrow), the bar and its percentage, the position and
// the length as m:ss and the time left. The line is cut to the terminal's width (terminal_line.h),
// the bar made shorter first. The length is the time played so far and the ticks still to come at
// the tempo the program reports with each position, so it is exact for a steady tempo from the
// start (at the pace played so far, should no tempo come). It is shown in whole seconds and held:
// a new estimate replaces it only when it lies HeldSeconds or more away, so the jitter of a
// position's report around a half second never shows, and the line of a finished entry shows the
// same figure for its position and its length. Elsewhere nothing until the final summary line. The
// percentage also goes to the progress channel of a --render-each parent, whatever the bar looks
// like and wherever it goes.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/progress_channel.h"

namespace platform::host {

class RenderProgress {
 public:
  static constexpr int BarCells = 20;
  static constexpr int ShortestBarCells = 8;
  static constexpr size_t ShortestName = 12;
  static constexpr double HeldSeconds = 0.75;

  // `columns` 0: the terminal's width (terminal_line.h).
  RenderProgress(std::FILE* out, bool terminal, int columns = 0,
                 ProgressChannel channel = ProgressChannel());

  // `clock` is the machine clock at the call.
  void entryStarted(std::string_view name, uint32_t lengthTicks, uint64_t clock);
  void entryPosition(uint32_t positionTicks, uint64_t clock);
  // The tempo in force at the position told next.
  void entryPace(uint32_t microsecondsPerQuarter, uint16_t ticksPerQuarter);

  // Ends the last bar and prints `summary` as a line of its own (nothing for an empty one).
  void finish(const std::string& summary);

  // `name` in at most `columns` characters, shortened in the middle.
  static std::string fitName(std::string_view name, size_t columns);
  // Seconds as m:ss (h:mm:ss from an hour).
  static std::string clockText(uint64_t seconds);
  // How much of an entry of `lengthTicks` is done at `positionTicks`, in thousandths; an entry of
  // no length is done as soon as it starts.
  static int permilleDone(uint32_t positionTicks, uint32_t lengthTicks);

 private:
  void draw(uint32_t positionTicks, uint64_t clock);
  void endBar();
  // The entry's length in seconds as it looks at `positionTicks`; none before it can be told.
  std::optional<double> estimatedSeconds(uint32_t positionTicks, uint64_t elapsedClocks) const;

  std::FILE* out_;
  bool terminal_;
  int columns_;
  ProgressChannel channel_;
  bool barOpen_ = false;
  std::string name_;
  uint32_t lengthTicks_ = 0;
  uint64_t startClock_ = 0;
  uint32_t microsecondsPerQuarter_ = 0;  // 0: no tempo told for this entry
  uint16_t ticksPerQuarter_ = 0;
  std::optional<uint64_t> shownLength_;  // seconds
  std::string drawn_;
};

}  // namespace platform::host
