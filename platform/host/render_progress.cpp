#include "platform/host/render_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/machine_clock.h"

namespace platform::host {

namespace {

int terminalColumns(std::FILE* out) {
  winsize size{};
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return RenderProgress::DefaultColumns;
}

}  // namespace

RenderProgress::RenderProgress(std::FILE* out, bool terminal, int columns, ProgressChannel channel)
    : out_(out), terminal_(terminal), columns_(columns), channel_(channel) {}

int RenderProgress::permilleDone(uint32_t positionTicks, uint32_t lengthTicks) {
  if (lengthTicks == 0) return 1000;
  return static_cast<int>(uint64_t{std::min(positionTicks, lengthTicks)} * 1000 / lengthTicks);
}

std::string RenderProgress::fitName(std::string_view name, size_t columns) {
  if (name.size() <= columns) return std::string(name);
  constexpr std::string_view Gap = "...";
  if (columns <= Gap.size()) return std::string(name.substr(0, columns));
  const size_t kept = columns - Gap.size();
  const size_t head = (kept + 1) / 2;
  return std::string(name.substr(0, head)) + std::string(Gap) +
         std::string(name.substr(name.size() - (kept - head)));
}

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
  barOpen_ = true;
  drawn_.clear();
  draw(0, clock);
}

void RenderProgress::entryPosition(uint32_t positionTicks, uint64_t clock) {
  channel_.report(permilleDone(positionTicks, lengthTicks_) / 10);
  if (barOpen_) draw(positionTicks, clock);
}

void RenderProgress::finish(const std::string& summary) {
  endBar();
  if (!summary.empty()) std::fprintf(out_, "%s\n", summary.c_str());
  std::fflush(out_);
}

void RenderProgress::note(const std::string& line) {
  if (barOpen_) {
    std::fputc('\n', out_);
    drawn_.clear();
  }
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

void RenderProgress::draw(uint32_t positionTicks, uint64_t clock) {
  // A song of no length is done as soon as it starts.
  const uint64_t done = lengthTicks_ == 0 ? 1 : std::min(positionTicks, lengthTicks_);
  const uint64_t whole = lengthTicks_ == 0 ? 1 : lengthTicks_;
  const int permille = permilleDone(positionTicks, lengthTicks_);
  const uint64_t elapsedClocks = clock - startClock_;
  const uint64_t elapsed = elapsedClocks / PitClockHz;
  // The length at the pace played so far; before any tick has passed it is not known.
  std::string times = clockText(elapsed);
  if (done > 0 && lengthTicks_ > 0) {
    const uint64_t lengthSeconds =
        static_cast<uint64_t>(static_cast<double>(elapsedClocks) * whole / done / PitClockHz);
    times += " / " + clockText(lengthSeconds) + ", " +
             clockText(lengthSeconds > elapsed ? lengthSeconds - elapsed : 0) + " left";
  } else if (lengthTicks_ == 0) {
    times += " / " + clockText(elapsed) + ", 0:00 left";
  }
  const int filled = permille * BarCells / 1000;
  const std::string bar =
      std::string(static_cast<size_t>(filled), '#') + std::string(BarCells - filled, '.');
  char percent[16];
  std::snprintf(percent, sizeof percent, "%3d%%", permille / 10);
  const std::string tail = " [" + bar + "] " + percent + " " + times;
  const int columns = columns_ > 0 ? columns_ : terminalColumns(out_);
  // One column is left free, so that a full line does not wrap on terminals that wrap early.
  const size_t room = static_cast<size_t>(std::max(8, columns - 1 - static_cast<int>(tail.size())));
  const std::string line = fitName(name_, room) + tail;
  // The main loop reports far more often than the line changes.
  if (line == drawn_) return;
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
