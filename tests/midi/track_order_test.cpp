// The winner tree chooses the track the plain rule chooses: start with track 0, and make track k
// the best when it has not ended and its time is below the best's.

#include "midi/track_order.h"

#include <gtest/gtest.h>

#include <random>

namespace midi_test {
namespace {

uint16_t byThePlainRule(const midi::MidiInfo& info) {
  uint16_t best = 0;
  for (uint16_t track = 1; track < info.trackCount; ++track) {
    if (info.trackStatus[track] == midi::TrackEnded) continue;
    if (info.trackTime[track] < info.trackTime[best]) best = track;
  }
  return best;
}

TEST(TrackOrder, ChoosesAsThePlainPassOverTheTracks) {
  std::mt19937 random(7);
  // Few distinct times, so that ties are common; now and then a time beyond an ended track's.
  std::uniform_int_distribution<uint32_t> time(0, 6);
  std::uniform_int_distribution<int> percent(0, 99);
  for (int song = 0; song < 200; ++song) {
    midi::MidiInfo info{};
    info.trackCount = static_cast<uint16_t>(song % 17);
    const auto draw = [&](uint16_t track) {
      const int roll = percent(random);
      info.trackStatus[track] = roll < 20 ? midi::TrackEnded : 0x90;
      info.trackTime[track] = roll < 20   ? midi::TrackTimeEnded
                              : roll < 25 ? 0x80000000u + time(random)
                                          : time(random);
    };
    for (uint16_t track = 0; track < 16; ++track) draw(track);
    midi::TrackOrder order;
    order.reset(info);
    ASSERT_EQ(order.next(), byThePlainRule(info)) << "song " << song;
    for (int event = 0; event < 100; ++event) {
      const auto track = static_cast<uint16_t>(percent(random) % 16);
      draw(track);
      order.update(info, track);
      ASSERT_EQ(order.next(), byThePlainRule(info)) << "song " << song << " event " << event;
    }
  }
}

}  // namespace
}  // namespace midi_test
