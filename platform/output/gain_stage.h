#pragma once
// A level change on the way to a sink: every sample times a factor given in decibels, rounded,
// and held at the 16-bit limits (each sample held there is counted as clipped). At 0 dB the
// samples pass as they are.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/output/sound_renderer.h"

namespace platform {

class GainStage final : public SampleSink {
 public:
  GainStage(SampleSink& sink, double decibels);

  void consume(std::span<const int16_t> samples) override;

  uint64_t clippedSamples() const { return clipped_; }

 private:
  SampleSink& sink_;
  double factor_;
  bool unity_;
  uint64_t clipped_ = 0;
  std::vector<int16_t> scaled_;
};

}  // namespace platform
