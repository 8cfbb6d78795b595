#pragma once
// What a render played, counted as its entries start, and the line that sums the run up once the
// files are complete: "ploven: 2 songs in 3 entries with 1 loop, 4:01.250 of sound written to
// a.wav, register log to a.vgm".

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/host_interface.h"

namespace platform::host {

// A length of sound as m:ss.mmm (h:mm:ss.mmm from an hour) and " of sound".
std::string soundLength(uint64_t samples, uint32_t rate);

class RenderSummary {
 public:
  void entryStarted(std::string_view name, EntryStart start);
  // The program skipped entry `name`; when it is the entry told started last (a song over at its
  // start is told started before its play says so), it was no song of the render.
  void entrySkipped(std::string_view name);

  // The line for a run whose sound file holds `samples` at `rate`; `capture` empty for no log.
  std::string line(uint64_t samples, uint32_t rate, const std::string& soundFile,
                   const std::string& capture) const;
  // The line for a run in which no song played: `targets` were left as they were.
  static std::string nothingWritten(const std::string& targets);

 private:
  std::set<std::string, std::less<>> songs_;
  int entries_ = 0;
  int loops_ = 0;
  std::string lastStarted_;  // the entry told started last, until it is skipped
  bool lastWasNew_ = false;  // its song had not started before
};

}  // namespace platform::host
