#include "platform/output/gain_stage.h"

#include <cmath>
#include <limits>

namespace platform {

GainStage::GainStage(SampleSink& sink, double decibels)
    : sink_(sink), factor_(std::pow(10.0, decibels / 20.0)), unity_(decibels == 0) {}

void GainStage::consume(std::span<const int16_t> samples) {
  if (unity_) {
    sink_.consume(samples);
    return;
  }
  constexpr double Highest = std::numeric_limits<int16_t>::max();
  constexpr double Lowest = std::numeric_limits<int16_t>::min();
  scaled_.resize(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    double value = std::nearbyint(samples[i] * factor_);
    if (value > Highest || value < Lowest) {
      ++clipped_;
      value = value > Highest ? Highest : Lowest;
    }
    scaled_[i] = static_cast<int16_t>(value);
  }
  sink_.consume(scaled_);
}

}  // namespace platform
