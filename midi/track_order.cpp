#include "midi/track_order.h"

namespace midi {

void TrackOrder::reset(const MidiInfo& info) {
  for (uint16_t track = 0; track < Leaves; ++track) {
    keys_[track] = key(info, track);
    winner_[Leaves + track] = static_cast<uint8_t>(track);
  }
  for (uint16_t node = Leaves - 1; node >= 1; --node) {
    const uint8_t left = winner_[2 * node];
    const uint8_t right = winner_[2 * node + 1];
    winner_[node] = keys_[right] < keys_[left] ? right : left;
  }
}

}  // namespace midi
