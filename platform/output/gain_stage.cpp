#include "platform/output/gain_stage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

GainStage::GainStage(SampleSink& sink, double decibels, bool limitPeaks)
    : sink_(sink),
      factor_(std::pow(10.0, decibels / 20.0)),
      unity_(decibels == 0 && !limitPeaks),
      limitPeaks_(limitPeaks) {}

int16_t GainStage::rounded(double value) {
  constexpr double Highest = std::numeric_limits<int16_t>::max();
  constexpr double Lowest = std::numeric_limits<int16_t>::min();
  value = std::nearbyint(value);
  if (value > Highest || value < Lowest) {
    ++clipped_;
    value = value > Highest ? Highest : Lowest;
  }
  return static_cast<int16_t>(value);
}

void GainStage::consume(std::span<const int16_t> samples) {
  if (unity_) {
    sink_.consume(samples);
    return;
  }
  out_.clear();
  for (const int16_t sample : samples) {
    const double value = sample * factor_;
    if (limitPeaks_) {
      pushLimited(value);
    } else {
      out_.push_back(rounded(value));
    }
  }
  if (!out_.empty()) sink_.consume(out_);
}

void GainStage::pushLimited(double value) {
  const double magnitude = std::abs(value);
  const double needed = magnitude > PeakCeiling ? PeakCeiling / magnitude : 1.0;
  while (!needed_.empty() && needed_.back().second >= needed) needed_.pop_back();
  needed_.emplace_back(pushed_, needed);
  held_.push_back(value);
  ++pushed_;
  if (held_.size() > LookAheadSamples) emitOldest();
}

void GainStage::emitOldest() {
  while (needed_.front().first < emitted_) needed_.pop_front();
  // The least gain any sample in the window needs, reached at once; above it the gain recovers
  // slowly, so the level moves smoothly between peaks.
  const double floor = needed_.front().second;
  gain_ = std::min(floor, gain_ + (1.0 - gain_) / ReleaseSamples + 1e-6);
  gain_ = std::min(gain_, 1.0);
  if (gain_ < 1.0) ++limited_;
  out_.push_back(rounded(held_.front() * gain_));
  held_.pop_front();
  ++emitted_;
}

void GainStage::flush() {
  if (!limitPeaks_) return;
  out_.clear();
  while (!held_.empty()) emitOldest();
  if (!out_.empty()) sink_.consume(out_);
}

}  // namespace platform
