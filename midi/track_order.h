#pragma once
// Which track's event comes next: the earliest `trackTime`, and on equal times the lower-numbered
// track, so a tick's events play in track order. Track 0 is always a candidate, even when it has
// ended; other ended tracks and tracks beyond `trackCount` are not. A winner tree over the 16
// tracks answers this after each event with 4 comparisons instead of a pass over every track.

#include <array>
#include <cstdint>

#include "midi/midi_info.h"

namespace midi {

class TrackOrder {
 public:
  // Takes every track's time and status afresh (after the tracks were primed).
  void reset(const MidiInfo& info);
  // Takes one track's new time and status: replays its matches up to the root. (Inline: the
  // sequencer calls it after every event.)
  void update(const MidiInfo& info, uint16_t track) {
    uint8_t winner = static_cast<uint8_t>(track);
    uint64_t winnerKey = keys_[track] = key(info, track);
    for (uint16_t node = Leaves + track; node > 1; node /= 2) {
      const uint8_t rival = winner_[node ^ 1u];
      const uint64_t rivalKey = keys_[rival];
      if (rivalKey < winnerKey) {
        winner = rival;
        winnerKey = rivalKey;
      }
      winner_[node / 2] = winner;
    }
  }
  uint16_t next() const { return winner_[1]; }

 private:
  static constexpr uint16_t Leaves = 16;
  static constexpr uint64_t NoCandidate = UINT64_MAX;
  // Time and track number as one number: the smaller key is the track that plays first. Keys are
  // unique but for NoCandidate.
  static uint64_t key(const MidiInfo& info, uint16_t track) {
    const bool candidate =
        track == 0 || (track < info.trackCount && info.trackStatus[track] != TrackEnded);
    return candidate ? (uint64_t{info.trackTime[track]} << 4) | track : NoCandidate;
  }

  std::array<uint64_t, Leaves> keys_{};
  // winner_[n] for the internal nodes 1..15 (children 2n and 2n+1); winner_[16 + t] is track t.
  std::array<uint8_t, 2 * Leaves> winner_{};
};

}  // namespace midi
