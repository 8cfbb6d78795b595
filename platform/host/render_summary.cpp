/*
 * Keeps a run's tally of entries, loops and distinct songs, and words the closing line from it.
 * entryStarted remembers the latest start that was not a loop and whether it brought a new song;
 * entrySkipped uses that memory to take the start back, so a skip has to arrive before the next
 * start. line reads the tally without changing it.
 */
#include "platform/host/render_summary.h"

#include <cstdio>

namespace platform::host {

std::string soundLength(uint64_t samples, uint32_t rate) {
  // Whole milliseconds, rounded down; rate is a divisor and must not be zero. 10,639,125 samples
  // at 44,100 give 241,250, printed as 4:01.250.
  const uint64_t milliseconds = samples * 1000 / rate;
  const uint64_t hours = milliseconds / 3'600'000;
  char length[64];
  if (hours > 0) {
    std::snprintf(length, sizeof length, "%llu:%02llu:%02llu.%03llu",
                  static_cast<unsigned long long>(hours),
                  static_cast<unsigned long long>(milliseconds / 60'000 % 60),
                  static_cast<unsigned long long>(milliseconds / 1000 % 60),
                  static_cast<unsigned long long>(milliseconds % 1000));
  } else {
    std::snprintf(length, sizeof length, "%llu:%02llu.%03llu",
                  static_cast<unsigned long long>(milliseconds / 60'000),
                  static_cast<unsigned long long>(milliseconds / 1000 % 60),
                  static_cast<unsigned long long>(milliseconds % 1000));
  }
  return std::string(length) + " of sound";
}

void RenderSummary::entryStarted(std::string_view name, EntryStart start) {
  const bool isNew = songs_.emplace(name).second;
  if (start == EntryStart::Loop) {
    ++loops_;
    // With no name remembered a later skip changes nothing, so an entry that has looped stays
    // counted.
    lastStarted_.clear();
  } else {
    ++entries_;
    lastStarted_ = name;
    lastWasNew_ = isNew;
  }
}

void RenderSummary::entrySkipped(std::string_view name) {
  if (lastStarted_.empty() || name != lastStarted_) return;
  --entries_;
  // The song goes only if this start added it: A played, then A started again and skipped, leaves
  // one entry and one song.
  if (lastWasNew_) songs_.erase(lastStarted_);
  lastStarted_.clear();
}

std::string RenderSummary::line(uint64_t samples, uint32_t rate, const std::string& soundFile,
                                const std::string& capture) const {
  const auto count = [](int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  const int songs = static_cast<int>(songs_.size());
  std::string line = "ploven: " + count(songs, "song", "songs");
  if (entries_ > songs) line += " in " + count(entries_, "entry", "entries");
  if (loops_ > 0) line += " with " + count(loops_, "loop", "loops");
  line += ", " + soundLength(samples, rate) + " written to " + soundFile;
  if (!capture.empty()) line += ", register log to " + capture;
  return line;
}

std::string RenderSummary::nothingWritten(const std::string& targets) {
  return "ploven: nothing was written (no song played), " + targets + " left as it was";
}

}  // namespace platform::host
