/*
 * Lays out the winner tree over a power-of-two row of leaves, then decides its inner nodes from
 * the keys placed in between.
 */
#include "midi/track_order.h"

#include <algorithm>
#include <bit>

namespace midi {

void TrackOrder::reset(uint16_t trackCount) {
  leaves_ = std::bit_ceil(std::max(size_t{1}, size_t{trackCount}));
  keys_.assign(leaves_, NoCandidate);
  winner_.assign(2 * leaves_, 0);
  for (size_t track = 0; track < leaves_; ++track) {
    winner_[leaves_ + track] = static_cast<uint16_t>(track);
  }
}

void TrackOrder::build() {
  // Counts down so both children are decided before their parent.
  for (size_t node = leaves_ - 1; node >= 1; --node) {
    const uint16_t left = winner_[2 * node];
    const uint16_t right = winner_[2 * node + 1];
    // A tie keeps the left child, so with no candidates track 0 wins.
    winner_[node] = keys_[right] < keys_[left] ? right : left;
  }
}

}  // namespace midi
