#include "platform/output/gain_stage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace platform {

namespace {
constexpr size_t Span = GainStage::LookAheadSamples + 1;
}  // namespace

GainStage::GainStage(SampleSink& sink, double decibels, int loudestInput)
    : sink_(sink),
      factor_(std::pow(10.0, decibels / 20.0)),
      inputUnderCeiling_(loudestInput * factor_ <= PeakCeiling),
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
  if (idle() && underCeiling(samples)) {
    passDelayed(samples);
  } else {
    out_.clear();
    for (const int16_t sample : samples) push(sample);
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
  if (inputUnderCeiling_) return true;
  int16_t lowest = 0;
  int16_t highest = 0;
  for (const int16_t sample : samples) {
    lowest = std::min(lowest, sample);
    highest = std::max(highest, sample);
  }
  // The product's magnitude grows with the sample's, so the loudest sample tells for all.
  return std::max(-int{lowest}, int{highest}) * factor_ <= PeakCeiling;
}

void GainStage::leaveAtRest(const int16_t* from, size_t count, int16_t* to) const {
  if (products_.empty()) {
    std::copy_n(from, count, to);
    return;
  }
  const int16_t* const product = products_.data() - INT16_MIN;
#pragma GCC unroll 8
  for (size_t i = 0; i < count; ++i) to[i] = product[from[i]];
}

void GainStage::passDelayed(std::span<const int16_t> samples) {
  // What push() does with samples of need 1 and a gain of 1 throughout: the held samples leave
  // first, oldest first, then all but the last LookAheadSamples of these, and the last ones (all
  // of them in a shorter piece) are held in their place.
  const size_t count = samples.size();
  out_.resize(count);
  int16_t* const out = out_.data();
  const size_t oldest = static_cast<size_t>(pushed_ % LookAheadSamples);
  const size_t leavingHeld = std::min(count, LookAheadSamples);
  const size_t untilWrap = std::min(leavingHeld, LookAheadSamples - oldest);
  leaveAtRest(held_.data() + oldest, untilWrap, out);
  leaveAtRest(held_.data(), leavingHeld - untilWrap, out + untilWrap);
  if (count > LookAheadSamples) {
    leaveAtRest(samples.data(), count - LookAheadSamples, out + LookAheadSamples);
  }
  // Sample `i` is pushed as number pushed_ + i and held in that number's slot.
  const size_t kept = leavingHeld;
  const size_t firstKept = count - kept;
  const size_t slot = static_cast<size_t>((pushed_ + firstKept) % LookAheadSamples);
  const size_t keptUntilWrap = std::min(kept, LookAheadSamples - slot);
  std::copy_n(samples.data() + firstKept, keptUntilWrap, held_.data() + slot);
  std::copy_n(samples.data() + firstKept + keptUntilWrap, kept - keptUntilWrap, held_.data());
  pushed_ += count;
  emitted_ += count;
  if (observer_ != nullptr) gains_.resize(out_.size(), 1.0);
}

void GainStage::flush() {
  out_.clear();
  gains_.clear();
  // Silence after the end pushes the held samples out.
  while (emitted_ < taken_) push(0);
  deliver();
}

void GainStage::push(int16_t sample) {
  const double value = sample * factor_;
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
  const double leaving = held_[heldSlot] * factor_;
  held_[heldSlot] = sample;
  if (number < LookAheadSamples) return;
  const double mean = holdsBelowOne_ == 0 ? 1.0 : holdSum_ / static_cast<double>(Span);
  gain_ = std::min({mean, gain_ + (1.0 - gain_) / ReleaseSamples + 1e-6, 1.0});
  out_.push_back(static_cast<int16_t>(std::nearbyint(leaving * gain_)));
  if (observer_ != nullptr) gains_.push_back(gain_);
  ++emitted_;
}

}  // namespace platform
