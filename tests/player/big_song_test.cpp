// A song longer than the image buffer, read into a block of its own, through the whole player:
// its length scan, a skip, its loops and the list's repeats, and the song after it in the buffer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace player {
namespace {

using testing::PlayerRig;

constexpr double Guard = 300;  // virtual seconds after which a run is ended from outside
constexpr uint16_t Division = 96;
constexpr uint32_t Quarters = 40;  // twenty seconds at the standard tempo

// A note every quarter, each followed by `padding` bytes of text the sequencer skips.
std::vector<uint8_t> PaddedSong(uint32_t padding) {
  song_builder::Smf smf(0, Division);
  song_builder::Track& track = smf.addTrack();
  for (uint32_t quarter = 0; quarter < Quarters; ++quarter) {
    track.noteOn(0, 0, 60, 100).text(0, std::string(padding, 't')).noteOff(Division, 0, 60);
  }
  track.endOfTrack();
  return smf.bytes();
}

TEST(BigSong, ScansSkipsLoopsAndRepeatsAsASmallOne) {
  const std::vector<uint8_t> big = PaddedSong(7'600);
  ASSERT_GT(big.size(), 300'000u);
  PlayerRig rig("@LIST.RSP /R2");
  rig.writeFile("LIST.RSP", "BIG.MID /D0 /R2\nSMALL.MID /D0\n");
  rig.writeFile("BIG.MID", big);
  rig.writeFile("SMALL.MID", testing::NotesSong(2));
  // One skip of four quarters (two seconds) in the first play of the big song.
  rig.script().key("enter").wait(1).key("f").quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  EXPECT_FALSE(rig.script().guardFired());
  EXPECT_EQ(rig.progress().names(), (std::vector<std::string>{"BIG.MID", "BIG.MID", "SMALL.MID",
                                                              "BIG.MID", "BIG.MID", "SMALL.MID"}));
  for (const testing::RecordingProgress::Start& start : rig.progress().starts) {
    if (start.name == "BIG.MID") {
      EXPECT_EQ(start.lengthTicks, Quarters * Division);
    }
  }
  // Four plays of twenty seconds less the skip, two of the small song's second.
  const double seconds = platform::secondsFromClocks(rig.machine().clock().now());
  EXPECT_GT(seconds, 4 * 20 - 2 + 2 * 1);
  EXPECT_LT(seconds, 4 * 20 - 2 + 2 * 1 + 4);
  EXPECT_EQ(rig.player().view().run.SongSegment, 0) << "the small song played from the buffer";
}

}  // namespace
}  // namespace player
