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

  size_t waiting() const;

 private:
  mutable std::mutex lock_;
  std::vector<int16_t> samples_;
  size_t head_ = 0;  // samples_ before it are taken
};

}  // namespace platform
