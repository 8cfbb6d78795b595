#pragma once
// The output's level on the way to a sink: every sample times a factor given in decibels, then a
// peak limit that holds the result at or under PeakCeiling (-1 dBFS), so no sample reaches full
// scale whatever the gain and however many voices sound at once. Below the ceiling the stage is
// transparent: at 0 dB a stream that stays under it passes sample for sample, and at another gain
// each sample is its product, rounded.
//
// The limit looks LookAheadSamples ahead. Where a sample would pass the ceiling, the level glides
// down over the look-ahead to just what that sample needs (a glide, not a step, so the limit adds
// no click), stays there while louder samples follow, then rises again over about ReleaseSamples.
// The samples therefore come out LookAheadSamples late: a host that plays them as they come adds
// that to its lead, and flush() delivers the last of them at the end of a stream.
//
// A source whose samples stay within a known magnitude (a core scaled to a lower level) may say
// so: where that magnitude times the gain stays under the ceiling, the limit can never act, and
// the stage is a plain delay that looks at no sample's level.

#include <cstdint>
#include <deque>
#include <span>
#include <utility>
#include <vector>

#include "platform/output/sample_sink.h"

namespace platform {

// Who wants the gain each sample left with (a render's stems, which take the mix's level so that
// they still add up to it where the limit acts): the peak limit's gain, the stage's own factor not
// included, one per sample in the order they reach the sink, told after the sink has them.
class GainObserver {
 public:
  virtual ~GainObserver() = default;
  virtual void gainsApplied(std::span<const double> gains) = 0;
};

class GainStage final : public SampleSink {
 public:
  // 2.9 ms at 44.1 kHz.
  static constexpr size_t LookAheadSamples = 128;
  // -1 dBFS: 32,767 x 10^(-1/20) is 29,203.6.
  static constexpr double PeakCeiling = 29'203;
  static constexpr double ReleaseSamples = 4'096;

  // `loudestInput`: the largest magnitude any sample consumed can have.
  GainStage(SampleSink& sink, double decibels, int loudestInput = LoudestMagnitude);

  void consume(std::span<const int16_t> samples) override;
  // Delivers the samples the look-ahead still holds back.
  void flush();
  // nullptr: none.
  void setObserver(GainObserver* observer) { observer_ = observer; }
  double factor() const { return factor_; }

 private:
  void push(int16_t sample);
  // Whether the limit rests: every hold 1, the gain 1, the rings full. A piece of samples whose
  // products stay under the ceiling then passes as a plain delay, each sample its product rounded
  // (at unity the sample itself, copied a run at a time).
  bool idle() const;
  bool underCeiling(std::span<const int16_t> samples) const;
  void passDelayed(std::span<const int16_t> samples);
  // Each of `count` samples from `from` as it leaves a resting limit, to `to`.
  void leaveAtRest(const int16_t* from, size_t count, int16_t* to) const;
  void deliver();

  SampleSink& sink_;
  double factor_;
  bool inputUnderCeiling_;  // every product of the input stays under the ceiling
  // Away from unity, each sample's product as it leaves a resting limit: one look-up in place of
  // the push's arithmetic.
  std::vector<int16_t> products_;
  std::vector<int16_t> out_;
  // In rings: the samples held back, as they came (each is taken times the factor as it leaves),
  // and for each of the last Span samples (Span is LookAheadSamples + 1) the least gain any of the
  // Span samples up to it needs (its hold). A sample leaves with the mean of the Span holds from it
  // on: each of them covers it, so the mean is at most what it needs, and the mean glides where a
  // hold steps.
  std::vector<int16_t> held_;
  std::vector<double> holds_;
  double holdSum_;
  size_t holdsBelowOne_ = 0;  // while none, the mean is exactly 1
  // The needs below 1 within the hold's reach, as a rising queue of (sample number, need).
  std::deque<std::pair<uint64_t, double>> needs_;
  uint64_t pushed_ = 0;  // samples through the rings, with the silence that flushes them
  uint64_t taken_ = 0;   // samples consumed
  uint64_t emitted_ = 0;
  double gain_ = 1;
  GainObserver* observer_ = nullptr;
  std::vector<double> gains_;  // of the samples in out_, while there is an observer
};

}  // namespace platform
