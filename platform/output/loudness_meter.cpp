/*
 * Runs two measurements over one pass of mono samples: libebur128 gathers the integrated loudness,
 * while the peak is tracked here and so works even when the library's state could not be made.
 */
#include "platform/output/loudness_meter.h"

#include <ebur128.h>

#include <cstdlib>
#include <limits>

namespace platform {

struct LoudnessMeter::State {
  ebur128_state* meter;
};

LoudnessMeter::LoudnessMeter(uint32_t rate)
    : state_(std::make_unique<State>(State{ebur128_init(1, rate, EBUR128_MODE_I)})) {}

LoudnessMeter::~LoudnessMeter() {
  if (state_->meter != nullptr) ebur128_destroy(&state_->meter);
}

void LoudnessMeter::consume(std::span<const int16_t> samples) {
  for (const int16_t sample : samples) {
    // Widened to int first because the magnitude of -32,768 is 32,768, one more than an int16_t
    // holds.
    const int magnitude = std::abs(static_cast<int>(sample));
    if (magnitude > peak_) peak_ = magnitude;
  }
  if (state_->meter != nullptr) {
    // With one channel a frame is a single sample, so the span's size is the frame count.
    ebur128_add_frames_short(state_->meter, samples.data(), samples.size());
  }
}

double LoudnessMeter::integratedLoudness() const {
  double loudness = -std::numeric_limits<double>::infinity();
  if (state_->meter == nullptr ||
      ebur128_loudness_global(state_->meter, &loudness) != EBUR128_SUCCESS) {
    return -std::numeric_limits<double>::infinity();
  }
  return loudness;
}

}  // namespace platform
