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
  samples_.insert(samples_.end(), samples.begin(), samples.end());
}

size_t SampleQueue::take(std::span<int16_t> out) {
  std::lock_guard guard(lock_);
  const size_t count = std::min(out.size(), samples_.size() - head_);
  const auto from = samples_.begin() + static_cast<ptrdiff_t>(head_);
  std::copy(from, from + static_cast<ptrdiff_t>(count), out.begin());
  std::fill(out.begin() + static_cast<ptrdiff_t>(count), out.end(), int16_t{0});
  head_ += count;
  return count;
}

size_t SampleQueue::waiting() const {
  std::lock_guard guard(lock_);
  return samples_.size() - head_;
}

}  // namespace platform
