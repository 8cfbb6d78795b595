// The end of a song that plays to its end: on the devices that share voices its last notes ring
// out before the card is silenced and the list goes on, on devices 0 and 1 the card is silenced
// at once; Esc ends a song at once on every device.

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

TEST(Ring, TheNextSongOfAListStartsAfterTheLastNotesReleaseOnTheDevicesThatShareVoices) {
  struct Case {
    const char* options;
    uint16_t device;
    bool rings;  // devices 0 and 1 silence the card as soon as the song ends
  };
  const Case cases[] = {
      {"/D2 /MGM", 2, true},
      {"/D3 /MGM", 3, true},
      {"/D1 /MGM", 1, false},
  };
  const std::vector<uint8_t> song = testing::NotesSong(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const double ring = test_support::playOnMachine(song, c.device, 0).ringMilliseconds / 1000.0;
    if (c.rings) {
      ASSERT_GT(ring, 0.05) << "the piano's release";
    } else {
      EXPECT_EQ(ring, 0);
    }
    PlayerRig rig("@LIST.RSP");
    rig.writeFile("LIST.RSP", std::string("A.MID ") + c.options + "\nB.MID " + c.options + "\n");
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
    if (c.rings) {
      EXPECT_GE(*silenced - released, ring) << "the card is silenced once the release has died";
      EXPECT_LE(*silenced - released, ring + 2 * TickSeconds);
    } else {
      EXPECT_LT(*silenced - released, 0.01) << "the card is silenced as the song ends";
    }
    EXPECT_GT(platform::secondsFromClocks(voice.keyOns[1]), *silenced) << "B starts after";
  }
}

TEST(Ring, EscapeEndsASongAtOnceAsBefore) {
  PlayerRig rig("SONG.MID /D2 /MGM");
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
