#include "platform/output/gain_stage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace platform {

namespace {
constexpr size_t Span = GainStage::LookAheadSamples + 1;
}  // namespace

GainStage::GainStage(SampleSink& sink, double decibels)
    : sink_(sink),
      factor_(std::pow(10.0, decibels / 20.0)),
      held_(LookAheadSamples),
      holds_(Span, 1.0),
      holdSum_(static_cast<double>(Span)) {
  if (factor_ == 1.0) return;
  products_.resize(size_t{1} << 16);
  for (int sample = INT16_MIN; sample <= INT16_MAX; ++sample) {
    // Only the products under the ceiling are ever looked up; the rest stay in range.
    const double product =
        std::clamp(std::nearbyint(sample * factor_), double{INT16_MIN}, double{INT16_MAX});
    products_[static_cast<size_t>(sample - INT16_MIN)] = static_cast<int16_t>(product);
  }
}

void GainStage::consume(std::span<const int16_t> samples) {
  gains_.clear();
  // The plain delay writes over the last piece's samples: a piece of the same size clears nothing.
  if (idle() && samples.size() >= LookAheadSamples && underCeiling(samples)) {
    passDelayed(samples);
  } else {
    out_.clear();
    for (const int16_t sample : samples) push(sample * factor_);
  }
  taken_ += samples.size();
  deliver();
}

void GainStage::deliver() {
  if (out_.empty()) return;
  sink_.consume(out_);
  if (observer_ != nullptr) observer_->gainsApplied(gains_);
}

bool GainStage::idle() const {
  return gain_ == 1.0 && needs_.empty() && holdsBelowOne_ == 0 && pushed_ >= LookAheadSamples;
}

bool GainStage::underCeiling(std::span<const int16_t> samples) const {
  int16_t lowest = 0;
  int16_t highest = 0;
  for (const int16_t sample : samples) {
    lowest = std::min(lowest, sample);
    highest = std::max(highest, sample);
  }
  // The product's magnitude grows with the sample's, so the loudest sample tells for all.
  return std::max(-int{lowest}, int{highest}) * factor_ <= PeakCeiling;
}

void GainStage::passDelayed(std::span<const int16_t> samples) {
  // What push() does with samples of need 1 and a gain of 1 throughout: the held samples, then
  // all but the last LookAheadSamples of these, which are held in their place, each leaving as
  // its product rounded.
  const size_t first = static_cast<size_t>(pushed_ % LookAheadSamples);
  const size_t passed = samples.size() - LookAheadSamples;
  out_.resize(samples.size());
  int16_t* const out = out_.data();
  const size_t rest = LookAheadSamples - first;
  if (products_.empty()) {
    // At unity every held value is a whole sample.
    std::copy(held_.begin() + static_cast<std::ptrdiff_t>(first), held_.end(), out);
    std::copy(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(first), out + rest);
    std::copy_n(samples.begin(), passed, out + LookAheadSamples);
  } else {
    for (size_t i = 0; i < rest; ++i)
      out[i] = static_cast<int16_t>(std::nearbyint(held_[first + i]));
    for (size_t i = 0; i < first; ++i)
      out[rest + i] = static_cast<int16_t>(std::nearbyint(held_[i]));
    const int16_t* const product = products_.data() - INT16_MIN;
#pragma GCC unroll 8
    for (size_t i = 0; i < passed; ++i) out[LookAheadSamples + i] = product[samples[i]];
  }
  // Sample `passed + i` is pushed as number pushed_ + passed + i and held in that number's slot.
  const size_t slot = static_cast<size_t>((pushed_ + passed) % LookAheadSamples);
  const size_t untilWrap = LookAheadSamples - slot;
  const int16_t* const kept = samples.data() + passed;
  for (size_t i = 0; i < untilWrap; ++i) held_[slot + i] = kept[i] * factor_;
  for (size_t i = untilWrap; i < LookAheadSamples; ++i) held_[i - untilWrap] = kept[i] * factor_;
  pushed_ += samples.size();
  emitted_ += samples.size();
  if (observer_ != nullptr) gains_.resize(out_.size(), 1.0);
}

void GainStage::flush() {
  out_.clear();
  gains_.clear();
  // Silence after the end pushes the held samples out.
  while (emitted_ < taken_) push(0);
  deliver();
}

void GainStage::push(double value) {
  // Before the rings have filled, samples of need 1 stand in for those before the stream.
  const uint64_t number = pushed_++;
  const size_t slot = static_cast<size_t>(number % Span);
  const double magnitude = std::abs(value);
  if (magnitude > PeakCeiling) {
    const double need = PeakCeiling / magnitude;
    while (!needs_.empty() && needs_.back().second >= need) needs_.pop_back();
    needs_.emplace_back(number, need);
  }
  while (!needs_.empty() && needs_.front().first + Span <= number) needs_.pop_front();
  const double hold = needs_.empty() ? 1.0 : needs_.front().second;
  if (hold < 1.0) ++holdsBelowOne_;
  if (holds_[slot] < 1.0) --holdsBelowOne_;
  holdSum_ += hold - holds_[slot];
  holds_[slot] = hold;
  if (holdsBelowOne_ == 0) holdSum_ = static_cast<double>(Span);  // no drift once all are 1

  // The sample LookAheadSamples before this one leaves: every hold of the window covers it.
  const size_t heldSlot = static_cast<size_t>(number % LookAheadSamples);
  const double leaving = held_[heldSlot];
  held_[heldSlot] = value;
  if (number < LookAheadSamples) return;
  const double mean = holdsBelowOne_ == 0 ? 1.0 : holdSum_ / static_cast<double>(Span);
  gain_ = std::min({mean, gain_ + (1.0 - gain_) / ReleaseSamples + 1e-6, 1.0});
  out_.push_back(static_cast<int16_t>(std::nearbyint(leaving * gain_)));
  if (observer_ != nullptr) gains_.push_back(gain_);
  ++emitted_;
}

}  // namespace platform
