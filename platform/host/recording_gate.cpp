/*
 * Forwards each block's overlap with the samples from opening up to, but not including, closing.
 */
#include "platform/host/recording_gate.h"

#include <algorithm>

namespace platform::host {

void RecordingGate::consume(std::span<const int16_t> samples) {
  const uint64_t first = seen_;
  seen_ += samples.size();
  // With 100 seen, opening 120 and no closing, a block of 50 passes its last 30.
  const uint64_t from = std::max(first, opening_);
  const uint64_t to = std::min(seen_, closing_);
  if (from >= to) return;
  passed_ += to - from;
  file_->consume(
      samples.subspan(static_cast<size_t>(from - first), static_cast<size_t>(to - from)));
}

}  // namespace platform::host
