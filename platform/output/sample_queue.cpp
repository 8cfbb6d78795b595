/*
 * A vector with a read index serves as the queue: consume() appends, while take() and
 * dropSilence() advance head_ and taken_ together. Stream positions are counted from the first
 * sample consumed, so they stay valid when the taken front is erased. Each method holds the lock
 * throughout.
 */
#include "platform/output/sample_queue.h"

#include <algorithm>

namespace platform {

void SampleQueue::consume(std::span<const int16_t> samples) {
  std::lock_guard guard(lock_);
  // Taken samples are dropped once they outweigh the waiting ones, so the copy stays cheap.
  if (head_ > 0 && head_ >= samples_.size() - head_) {
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<ptrdiff_t>(head_));
    head_ = 0;
  }
  const auto sounding =
      std::find_if(samples.rbegin(), samples.rend(), [](int16_t s) { return s != 0; });
  if (sounding != samples.rend()) {
    // With 100 taken, 50 waiting and 0, 7, 0 arriving, this gives 100 + 50 + 2 = 152. An all-zero
    // block leaves the mark alone.
    soundEnd_ =
        taken_ + (samples_.size() - head_) + static_cast<uint64_t>(samples.rend() - sounding);
  }
  samples_.insert(samples_.end(), samples.begin(), samples.end());
}

size_t SampleQueue::take(std::span<int16_t> out) {
  std::lock_guard guard(lock_);
  const size_t count = std::min(out.size(), samples_.size() - head_);
  const auto from = samples_.begin() + static_cast<ptrdiff_t>(head_);
  std::copy(from, from + static_cast<ptrdiff_t>(count), out.begin());
  std::fill(out.begin() + static_cast<ptrdiff_t>(count), out.end(), int16_t{0});
  head_ += count;
  taken_ += count;
  return count;
}

size_t SampleQueue::dropSilence(uint64_t most) {
  std::lock_guard guard(lock_);
  const auto from = samples_.begin() + static_cast<ptrdiff_t>(head_);
  // The minimum is taken in 64 bits, before narrowing, so a huge `most` cannot pass the end.
  const auto end = from + static_cast<ptrdiff_t>(std::min<uint64_t>(most, samples_.size() - head_));
  const auto count =
      static_cast<size_t>(std::find_if(from, end, [](int16_t s) { return s != 0; }) - from);
  head_ += count;
  taken_ += count;
  return count;
}

size_t SampleQueue::waiting() const {
  std::lock_guard guard(lock_);
  return samples_.size() - head_;
}

bool SampleQueue::waitingSilent() const {
  std::lock_guard guard(lock_);
  // Also true of an empty queue.
  return soundEnd_ <= taken_;
}

}  // namespace platform
