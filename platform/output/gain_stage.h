#pragma once
// A level change on the way to a sink: every sample times a factor given in decibels, rounded,
// and held at the 16-bit limits (each sample held there is counted as clipped). At 0 dB the
// samples pass as they are.
//
// With the peak limit on, the stage never clips: it looks LookAheadSamples ahead, and where a
// sample would pass PeakCeiling it lowers the level just enough, from that many samples before the
// peak, then lets it rise again over about ReleaseSamples. The samples then come out that many
// samples late; flush() delivers the last of them.

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "platform/output/sound_renderer.h"

namespace platform {

class GainStage final : public SampleSink {
 public:
  static constexpr size_t LookAheadSamples = 256;
  static constexpr double PeakCeiling = 32'000;  // about -0.2 dB of full scale
  static constexpr double ReleaseSamples = 4'096;

  GainStage(SampleSink& sink, double decibels, bool limitPeaks = false);

  void consume(std::span<const int16_t> samples) override;
  // Delivers the samples the peak limit still holds back.
  void flush();

  uint64_t clippedSamples() const { return clipped_; }
  // Samples the peak limit made quieter.
  uint64_t limitedSamples() const { return limited_; }

 private:
  int16_t rounded(double value);
  void pushLimited(double value);
  void emitOldest();

  SampleSink& sink_;
  double factor_;
  bool unity_;
  bool limitPeaks_;
  uint64_t clipped_ = 0;
  uint64_t limited_ = 0;
  std::vector<int16_t> out_;
  // The peak limit's window: the samples held back, and the least gain each of the window's
  // samples needs, as a rising queue of (sample number, gain) for the window's minimum.
  std::deque<double> held_;
  std::deque<std::pair<uint64_t, double>> needed_;
  uint64_t pushed_ = 0;
  uint64_t emitted_ = 0;
  double gain_ = 1;
};

}  // namespace platform
