#pragma once
// The last stage of the output (--fade): the sound falls from full level to silence over a
// stretch of samples given by number, and stays silent after it. Every sample before the stretch
// passes as it came, so a faded render is its unfaded self up to the fade.
//
// The level follows the cube of the part of the fade still to come, (remaining / length)^3: in
// decibels it falls nearly evenly (-18 dB half way, -60 dB at nine tenths), as a listener hears a
// fade, and unlike a ramp straight in decibels it reaches true silence at the end. A ramp straight
// in amplitude would hold the music near full loudness for most of the fade and drop it at the
// end. The arithmetic is integer, so a fade is the same on every machine.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/output/sample_sink.h"

namespace platform {

class FadeOut final : public SampleSink {
 public:
  static constexpr uint64_t Never = ~uint64_t{0};
  // The gain's fixed point: FullGain is 1.
  static constexpr int GainBits = 24;
  static constexpr uint32_t FullGain = uint32_t{1} << GainBits;
  // The longest fade the arithmetic holds (remaining << GainBits within 64 bits); a day at 192 kHz
  // is under 2^34 samples.
  static constexpr uint64_t LongestFade = uint64_t{1} << 39;

  explicit FadeOut(SampleSink& sink) : sink_(sink) {}

  // From sample `start` (at full level) to sample `end` (silent) the level falls, and it stays
  // silent after `end`; samples are numbered from 0, the stream's first. Where fades overlap the
  // lower level holds. `start` later than `end` counts as `end`; a fade longer than LongestFade
  // falls over its last LongestFade samples.
  void fade(uint64_t start, uint64_t end);
  // The first sample of the silence a fade ends in; Never without a fade.
  uint64_t silentFrom() const { return silentFrom_; }

  void consume(std::span<const int16_t> samples) override;

  // The gain, in FullGain's fixed point, `remaining` samples before the end of a fade `length`
  // samples long: (remaining / length)^3, each product cut to GainBits. 0 < length <= LongestFade,
  // remaining <= length.
  static uint32_t gainAt(uint64_t remaining, uint64_t length);
  // `sample` times `gain`, rounded half away from zero.
  static int16_t scaled(int16_t sample, uint32_t gain);

 private:
  struct Ramp {
    uint64_t start;
    uint64_t end;
  };
  uint32_t gainOf(uint64_t sample) const;

  SampleSink& sink_;
  std::vector<Ramp> ramps_;
  uint64_t firstFaded_ = Never;  // the earliest start: the samples before it pass as they came
  uint64_t silentFrom_ = Never;
  uint64_t seen_ = 0;
  std::vector<int16_t> out_;
};

}  // namespace platform
