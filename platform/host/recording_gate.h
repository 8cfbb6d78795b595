#pragma once
// Lets the samples from the one where the music starts to the one where it ends through to a
// render's file. The renderer makes its samples a little after the clock passed them (and the peak
// limit holds some back), so the gate is set by sample numbers, not by when the samples come.

#include <algorithm>
#include <cstdint>
#include <span>

#include "platform/output/sample_sink.h"

namespace platform::host {

class RecordingGate final : public SampleSink {
 public:
  static constexpr uint64_t Never = ~uint64_t{0};

  void attach(SampleSink& file) { file_ = &file; }
  void consume(std::span<const int16_t> samples) override;
  void openAt(uint64_t sample) { opening_ = sample; }
  // The earliest closing asked for holds.
  void closeAt(uint64_t sample) { closing_ = std::min(closing_, sample); }
  // Samples let through.
  uint64_t passed() const { return passed_; }
  // Whether the closing has come: nothing more will be let through.
  bool closed() const { return seen_ >= closing_; }

 private:
  SampleSink* file_ = nullptr;
  uint64_t opening_ = Never;
  uint64_t closing_ = Never;
  uint64_t seen_ = 0;  // samples that came, let through or not
  uint64_t passed_ = 0;
};

}  // namespace platform::host
