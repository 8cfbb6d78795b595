// The winner tree chooses the track the plain rule chooses: start with track 0, and make track k
// the best when it has not ended and its time is below the best's.

#include "midi/track_order.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace midi_test {
namespace {

struct TrackState {
  uint32_t time = 0;
  bool ended = false;
};

uint16_t byThePlainRule(const std::vector<TrackState>& tracks) {
  uint16_t best = 0;
  for (uint16_t track = 1; track < tracks.size(); ++track) {
    if (tracks[track].ended) continue;
    if (tracks[track].time < tracks[best].time) best = track;
  }
  return best;
}

TEST(TrackOrder, ChoosesAsThePlainPassOverTheTracks) {
  std::mt19937 random(7);
  // Few distinct times, so that ties are common; now and then a time beyond an ended track's.
  std::uniform_int_distribution<uint32_t> time(0, 6);
  std::uniform_int_distribution<int> percent(0, 99);
  // Songs of up to 16 tracks, the info block's, and songs beyond it up to a tree of 512 leaves.
  for (int song = 0; song < 260; ++song) {
    const auto count = static_cast<uint16_t>(song < 200 ? song % 17 : 17 + (song - 200) * 8);
    std::vector<TrackState> tracks(std::max<uint16_t>(count, 1));
    const auto draw = [&](uint16_t track) {
      const int roll = percent(random);
      tracks[track].ended = roll < 20;
      tracks[track].time = roll < 20   ? 0x7FFFFFFF
                           : roll < 25 ? 0x80000000u + time(random)
                                       : time(random);
    };
    const auto candidate = [&](uint16_t track) {
      return track == 0 || (track < count && !tracks[track].ended);
    };
    midi::TrackOrder order;
    order.reset(count);
    for (uint16_t track = 0; track < tracks.size(); ++track) {
      draw(track);
      order.place(track, tracks[track].time, candidate(track));
    }
    order.build();
    ASSERT_EQ(order.next(), byThePlainRule(tracks)) << "song " << song;
    std::uniform_int_distribution<size_t> anyTrack(0, tracks.size() - 1);
    for (int event = 0; event < 100; ++event) {
      const auto track = static_cast<uint16_t>(anyTrack(random));
      draw(track);
      order.update(track, tracks[track].time, candidate(track));
      ASSERT_EQ(order.next(), byThePlainRule(tracks)) << "song " << song << " event " << event;
    }
  }
}

}  // namespace
}  // namespace midi_test
