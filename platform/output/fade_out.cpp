/*
 * Numbers samples as they stream past, passes those before the earliest fade untouched, and scales
 * the rest by the lowest gain of the ramps that fade() has stored.
 */
#include "platform/output/fade_out.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

void FadeOut::fade(uint64_t start, uint64_t end) {
  // The inner min stops the subtraction wrapping below zero. Start 900 with end 500 gives an empty
  // ramp at 500: silence from there, and no division by its zero length.
  start = std::max(std::min(start, end), end - std::min(end, LongestFade));
  ramps_.push_back({start, end});
  firstFaded_ = std::min(firstFaded_, start);
  silentFrom_ = std::min(silentFrom_, end);
}

uint32_t FadeOut::gainAt(uint64_t remaining, uint64_t length) {
  // Half way, part is 2^23, square 2^22 and the result 2^21, an eighth of FullGain.
  const uint64_t part = (remaining << GainBits) / length;
  const uint64_t square = part * part >> GainBits;
  return static_cast<uint32_t>(square * part >> GainBits);
}

int16_t FadeOut::scaled(int16_t sample, uint32_t gain) {
  // Widened to int first, so -32,768 has a magnitude.
  const uint64_t magnitude = static_cast<uint64_t>(std::abs(int{sample}));
  const auto product =
      static_cast<int>((magnitude * gain + (uint64_t{1} << (GainBits - 1))) >> GainBits);
  return static_cast<int16_t>(sample < 0 ? -product : product);
}

uint32_t FadeOut::gainOf(uint64_t sample) const {
  uint32_t gain = FullGain;
  for (const Ramp& ramp : ramps_) {
    if (sample < ramp.start) continue;
    if (sample >= ramp.end) return 0;
    gain = std::min(gain, gainAt(ramp.end - sample, ramp.end - ramp.start));
  }
  return gain;
}

void FadeOut::consume(std::span<const int16_t> samples) {
  const uint64_t first = seen_;
  seen_ += samples.size();
  if (seen_ <= firstFaded_) {
    sink_.consume(samples);
    return;
  }
  out_.resize(samples.size());
  for (size_t index = 0; index < samples.size(); ++index) {
    const uint64_t number = first + index;
    out_[index] = number < firstFaded_ ? samples[index] : scaled(samples[index], gainOf(number));
  }
  sink_.consume(out_);
}

}  // namespace platform
