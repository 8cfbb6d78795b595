#pragma once
// Samples waiting for a sound device: the renderer puts them in as it makes them (on whichever
// thread moved the clock or wrote to the card), the device's thread takes them out a buffer at a
// time. A pull that moves the clock to the end of its buffer and renders up to there finds at
// least a buffer's worth waiting; what a main program that ran ahead rendered already stays for
// the next pull. Safe between threads on its own.

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "platform/output/sound_renderer.h"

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
