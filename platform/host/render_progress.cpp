/*
 * Draws one line per entry on a terminal and reports whole percents to the progress channel.
 * entryStarted() resets the state of the entry, entryPace() stores the tempo that later estimates
 * use, and entryPosition() redraws through draw(), which puts name, bar and times together to fit
 * the width. barOpen_ tells whether a line is waiting for its newline; endBar() writes that
 * newline once, from whichever of draw(), entryStarted() and finish() comes first. The channel is
 * served even when no bar is drawn.
 */
#include "platform/host/render_progress.h"

#include <algorithm>
#include <cmath>

#include "platform/host/terminal_line.h"
#include "platform/machine_clock.h"

namespace platform::host {

RenderProgress::RenderProgress(std::FILE* out, bool terminal, int columns, ProgressChannel channel)
    : out_(out), terminal_(terminal), columns_(columns), channel_(channel) {}

// The product is made in 64 bits, as 5,000,000 ticks times 1000 would overflow 32. Division rounds
// down, so 1000 means truly done: 1919 of 1920 ticks give 999. A position past the end counts as
// the end.
int RenderProgress::permilleDone(uint32_t positionTicks, uint32_t lengthTicks) {
  if (lengthTicks == 0) return 1000;
  return static_cast<int>(uint64_t{std::min(positionTicks, lengthTicks)} * 1000 / lengthTicks);
}

// "midnight-theme.mid" in 12 columns keeps 9 characters, 5 in front and 4 behind: "midni....mid".
// The front gets the odd one. With 3 columns or fewer there is no room for the gap, and the name
// is just cut.
std::string RenderProgress::fitName(std::string_view name, size_t columns) {
  if (name.size() <= columns) return std::string(name);
  constexpr std::string_view Gap = "...";
  if (columns <= Gap.size()) return std::string(name.substr(0, columns));
  const size_t kept = columns - Gap.size();
  const size_t head = (kept + 1) / 2;
  return std::string(name.substr(0, head)) + std::string(Gap) +
         std::string(name.substr(name.size() - (kept - head)));
}

// 75 gives "1:15" and 3725 gives "1:02:05".
std::string RenderProgress::clockText(uint64_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
  }
  return text;
}

void RenderProgress::entryStarted(std::string_view name, uint32_t lengthTicks, uint64_t clock) {
  // Stored before the terminal check, since entryPosition() needs it for the channel without a bar
  // too.
  lengthTicks_ = lengthTicks;
  channel_.report(permilleDone(0, lengthTicks) / 10);
  if (!terminal_) return;
  endBar();
  // The file's own name, without the DOS path before it.
  if (const size_t last = name.find_last_of("\\/:"); last != std::string_view::npos) {
    name = name.substr(last + 1);
  }
  name_ = std::string(name);
  startClock_ = clock;
  // The tempo of the entry before must not shape this one's estimate; zero sends
  // estimatedSeconds() to its other ways until entryPace() is called.
  microsecondsPerQuarter_ = 0;
  ticksPerQuarter_ = 0;
  shownLength_.reset();
  barOpen_ = true;
  // Without this, a first line equal to the last one drawn would be skipped.
  drawn_.clear();
  draw(0, clock);
}

void RenderProgress::entryPosition(uint32_t positionTicks, uint64_t clock) {
  channel_.report(permilleDone(positionTicks, lengthTicks_) / 10);
  // The bar is closed off a terminal and after a finished entry, so late positions draw nothing.
  if (barOpen_) draw(positionTicks, clock);
}

void RenderProgress::entryPace(uint32_t microsecondsPerQuarter, uint16_t ticksPerQuarter) {
  microsecondsPerQuarter_ = microsecondsPerQuarter;
  ticksPerQuarter_ = ticksPerQuarter;
}

void RenderProgress::finish(const std::string& summary) {
  endBar();
  if (!summary.empty()) std::fprintf(out_, "%s\n", summary.c_str());
  std::fflush(out_);
}

// At tick 480 of 1920, with 500,000 microseconds and 480 ticks to the quarter, 1440 ticks are
// left: 1.5 seconds on top of the time played. Without a tempo the pace so far is stretched: 2
// seconds played there give 8 in all. At tick 0 that would divide by zero, so there is no
// estimate.
std::optional<double> RenderProgress::estimatedSeconds(uint32_t positionTicks,
                                                       uint64_t elapsedClocks) const {
  const double elapsed = static_cast<double>(elapsedClocks) / PitClockHz;
  if (lengthTicks_ == 0) return elapsed;
  const uint32_t done = std::min(positionTicks, lengthTicks_);
  if (microsecondsPerQuarter_ != 0 && ticksPerQuarter_ != 0) {
    const double left = static_cast<double>(lengthTicks_ - done) * microsecondsPerQuarter_ /
                        ticksPerQuarter_ / 1'000'000;
    return elapsed + left;
  }
  if (done == 0) return std::nullopt;
  return elapsed * lengthTicks_ / done;
}

void RenderProgress::draw(uint32_t positionTicks, uint64_t clock) {
  const int permille = permilleDone(positionTicks, lengthTicks_);
  // Unsigned: `clock` must not lie before the clock given to entryStarted().
  const uint64_t elapsedClocks = clock - startClock_;
  uint64_t elapsed = elapsedClocks / PitClockHz;
  // With 180 shown, an estimate of 180.6 changes nothing, while 180.8 lies far enough away and
  // shows 181.
  if (const std::optional<double> estimate = estimatedSeconds(positionTicks, elapsedClocks);
      estimate &&
      (!shownLength_ || std::abs(*estimate - static_cast<double>(*shownLength_)) >= HeldSeconds)) {
    shownLength_ = static_cast<uint64_t>(std::llround(*estimate));
  }
  // A finished entry has played for as long as it lasts.
  if (permille == 1000 && shownLength_) elapsed = *shownLength_;
  std::string times = clockText(elapsed);
  if (shownLength_) {
    times += " / " + clockText(*shownLength_) + ", " +
             clockText(*shownLength_ > elapsed ? *shownLength_ - elapsed : 0) + " left";
  }
  char percent[16];
  std::snprintf(percent, sizeof percent, "%3d%%", permille / 10);
  const size_t room = lineRoom(columns_ > 0 ? columns_ : terminalColumns(out_));
  // The bar gives way first, then the name; what still does not fit is cut at the end.
  const size_t fixedColumns =
      std::string_view(" [] ").size() + std::string_view(percent).size() + 1 + times.size();
  // Signed, because a narrow terminal makes the difference negative before it is clamped. With
  // room for 75 columns, 31 fixed ones and a name of 30, the bar gets 14 cells, 7 of them filled
  // at 500 thousandths.
  const int cells = static_cast<int>(std::clamp<long long>(
      static_cast<long long>(room) - static_cast<long long>(fixedColumns + textColumns(name_)),
      ShortestBarCells, BarCells));
  const int filled = permille * cells / 1000;
  const std::string bar =
      std::string(static_cast<size_t>(filled), '#') + std::string(cells - filled, '.');
  const std::string tail = " [" + bar + "] " + percent + " " + times;
  // The comparison keeps the unsigned subtraction from wrapping. ShortestName may make the line
  // too long again, which the cut below settles.
  const size_t nameRoom = std::max(ShortestName, room > tail.size() ? room - tail.size() : 0);
  const std::string line = cutToColumns(fitName(name_, nameRoom) + tail, room);
  // The main loop reports far more often than the line changes.
  if (line == drawn_) return;
  // Returns to the line's start and, after the text, erases what a longer line left behind.
  std::fprintf(out_, "\r%s\033[K", line.c_str());
  drawn_ = line;
  // A finished entry's line is complete, so that whatever the program prints next starts afresh.
  if (permille == 1000) endBar();
  std::fflush(out_);
}

void RenderProgress::endBar() {
  if (!barOpen_) return;
  std::fputc('\n', out_);
  barOpen_ = false;
}

}  // namespace platform::host
