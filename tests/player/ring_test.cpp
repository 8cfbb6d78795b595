// The end of a song that plays to its end: its last notes ring out before the card is silenced
// and the list goes on; Esc ends a song at once as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "harness.h"
#include "tests/support/played_song.h"
#include "tests/support/register_log.h"

namespace player {
namespace {

using testing::PlayerRig;

constexpr double Guard = 60;
constexpr double TickSeconds = 65536.0 / 1'193'182;  // the player counts the ring in BIOS ticks

// When voice 0's key went down (rising) or up, and when its carrier was set to full attenuation.
struct VoiceZero {
  std::vector<uint64_t> keyOns;
  std::vector<uint64_t> keyOffs;
  std::vector<uint64_t> silenced;
};
VoiceZero VoiceZeroOf(const test_support::RegisterLog& log) {
  VoiceZero events;
  bool keyed = false;
  for (const platform::OplWrite& write : log.writes()) {
    if (write.reg == 0xB0) {
      const bool now = (write.value & 0x20) != 0;
      if (now && !keyed) events.keyOns.push_back(write.clock);
      if (!now && keyed) events.keyOffs.push_back(write.clock);
      keyed = now;
    } else if (write.reg == 0x43 && (write.value & 0x3F) == 0x3F) {
      events.silenced.push_back(write.clock);
    }
  }
  return events;
}

TEST(Ring, TheNextSongOfAListStartsAfterTheLastNotesRelease) {
  const std::vector<uint8_t> song = testing::NotesSong(1);
  const double ring = test_support::playOnMachine(song, 0, 0).ringMilliseconds / 1000.0;
  ASSERT_GT(ring, 0.05) << "the piano's release";
  PlayerRig rig("@LIST.RSP");
  rig.writeFile("LIST.RSP", "A.MID /D0 /MGM\nB.MID /D0 /MGM\n");
  rig.writeFile("A.MID", song);
  rig.writeFile("B.MID", song);
  test_support::RegisterLog cardLog(*rig.machine().adlibCard());
  rig.script().key("enter").quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  const VoiceZero voice = VoiceZeroOf(cardLog);
  ASSERT_EQ(voice.keyOns.size(), 2u);
  ASSERT_GE(voice.keyOffs.size(), 1u);
  const double released = platform::secondsFromClocks(voice.keyOffs[0]);
  std::optional<double> silenced;
  for (uint64_t clock : voice.silenced) {
    if (clock > voice.keyOffs[0]) {
      silenced = platform::secondsFromClocks(clock);
      break;
    }
  }
  ASSERT_TRUE(silenced.has_value());
  EXPECT_GE(*silenced - released, ring) << "the card is silenced once the release has died away";
  EXPECT_LE(*silenced - released, ring + 2 * TickSeconds);
  EXPECT_GT(platform::secondsFromClocks(voice.keyOns[1]), *silenced) << "B starts after";
}

TEST(Ring, EscapeEndsASongAtOnceAsBefore) {
  PlayerRig rig("SONG.MID /D0 /MGM");
  rig.writeFile("SONG.MID", testing::NotesSong(20));
  test_support::RegisterLog cardLog(*rig.machine().adlibCard());
  uint64_t pressed = 0;
  rig.script().key("enter").wait(1.2).action(
      [&](platform::Machine& machine) { pressed = machine.clock().now(); });
  rig.script().key("esc").quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  const VoiceZero voice = VoiceZeroOf(cardLog);
  const auto first = std::find_if(voice.silenced.begin(), voice.silenced.end(),
                                  [&](uint64_t clock) { return clock > pressed; });
  ASSERT_NE(first, voice.silenced.end());
  EXPECT_LT(platform::secondsFromClocks(*first - pressed), 0.01) << "no ring after Esc";
}

}  // namespace
}  // namespace player
