#pragma once
// Which track's event comes next: the earliest time, and on equal times the lower-numbered track,
// so a tick's events play in file order. Track 0 is always a candidate, even when it has ended;
// other ended tracks are not. A winner tree over the song's tracks answers this after each event
// with one comparison per level (4 for 9 to 16 tracks, none for one) instead of a pass over every
// track.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace midi {

class TrackOrder {
 public:
  // Room for `trackCount` tracks, none of them a candidate yet (an allocation: at a song's load).
  void reset(uint16_t trackCount);
  // A track's time, or that it is no candidate, without replaying its matches: build() follows.
  void place(uint16_t track, uint32_t time, bool candidate) {
    keys_[track] = key(track, time, candidate);
  }
  // Plays every match afresh, after the tracks were placed.
  void build();
  // Takes one track's new time: replays its matches up to the root. (Inline: the sequencer calls
  // it after every event.)
  void update(uint16_t track, uint32_t time, bool candidate) {
    keys_[track] = key(track, time, candidate);
    // A tree of sixteen leaves replays with its depth known, so that the compiler unrolls its
    // four matches; the one leaf of a single track has none.
    if (leaves_ == SixteenLeaves) {
      replay(SixteenLeaves, track);
    } else {
      replay(leaves_, track);
    }
  }
  uint16_t next() const { return winner_[1]; }

 private:
  static constexpr size_t SixteenLeaves = 16;
  static constexpr uint64_t NoCandidate = UINT64_MAX;

  // Replays a leaf's matches up to the root of a tree of `leaves` leaves.
  void replay(size_t leaves, uint16_t track) {
    uint64_t* const keys = keys_.data();
    uint16_t* const winners = winner_.data();
    uint16_t winner = track;
    uint64_t winnerKey = keys[track];
    for (size_t node = leaves + track; node > 1; node /= 2) {
      const uint16_t rival = winners[node ^ 1u];
      const uint64_t rivalKey = keys[rival];
      if (rivalKey < winnerKey) {
        winner = rival;
        winnerKey = rivalKey;
      }
      winners[node / 2] = winner;
    }
  }
  // Time and track number as one number: the smaller key is the track that plays first. Keys are
  // unique but for NoCandidate.
  static uint64_t key(uint16_t track, uint32_t time, bool candidate) {
    return candidate ? (uint64_t{time} << 16) | track : NoCandidate;
  }

  size_t leaves_ = SixteenLeaves;
  // A key per leaf; the leaves past the song's tracks are never candidates.
  std::vector<uint64_t> keys_ = std::vector<uint64_t>(SixteenLeaves, NoCandidate);
  // winner_[n] for the internal nodes 1..leaves-1 (children 2n and 2n+1); winner_[leaves + t] is
  // track t, and winner_[1] the winner (with one leaf, track 0 itself).
  std::vector<uint16_t> winner_ = std::vector<uint16_t>(2 * SixteenLeaves);
};

}  // namespace midi
