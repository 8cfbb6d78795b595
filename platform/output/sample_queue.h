#pragma once
// Samples waiting for a sound device: the renderer puts them in on the thread that runs the
// machine, the device's own thread takes them out a buffer at a time. The only thing the two
// threads share, so it takes a lock of its own.

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "platform/output/sample_sink.h"

namespace platform {

class SampleQueue final : public SampleSink {
 public:
  void consume(std::span<const int16_t> samples) override;

  // Fills `out` from the oldest samples; returns how many there were. The rest of `out`, if any,
  // is silence.
  size_t take(std::span<int16_t> out);
  // Drops up to `most` of the oldest samples as long as they are silence (0), as a device that
  // skips a silence would take them; returns how many it dropped.
  size_t dropSilence(uint64_t most);

  size_t waiting() const;
  // Whether every waiting sample is 0.
  bool waitingSilent() const;

 private:
  mutable std::mutex lock_;
  std::vector<int16_t> samples_;
  size_t head_ = 0;  // samples_ before it are taken
  // Counted from the first sample consumed: those taken, and those up to the last one not 0.
  uint64_t taken_ = 0;
  uint64_t soundEnd_ = 0;
};

}  // namespace platform
