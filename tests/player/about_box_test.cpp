// The about box: opened with F1 over the sliders while the music and the live display go on,
// closed by any key or click with the sliders as they were.

#include <gtest/gtest.h>

#include "harness.h"
#include "platform/hardware/rgb_frame.h"
#include "platform/machine_config.h"

namespace player {
namespace {

using testing::PlayerRig;
using testing::RunOptions;

// Virtual seconds after which the script ends a run that has not ended by itself.
constexpr double Guard = 120;

// The control section the box covers.
constexpr int BoxX = 5, BoxY = 220, BoxW = 630, BoxH = 125;

TEST(AboutBox, F1BeforeEnterShowsTheBoxAndAKeyRestoresTheSlidersExactly) {
  // Run on both adapters, since their screens differ in height.
  for (platform::AdapterKind adapter : {platform::AdapterKind::Vga, platform::AdapterKind::Ega}) {
    RunOptions options;
    options.adapter = adapter;
    PlayerRig rig("SONG.MID /D0", options);
    std::vector<platform::RgbFrame> frames;
    // The script is only recorded here; frames fills up while rig.run() plays it, so it must
    // outlive the run.
    const auto shot = [&](platform::Machine&) { frames.push_back(rig.screen()); };
    testing::Script& script = rig.script();
    // Slider values of their own first: channel 2 up three steps, transposition 5 down two.
    for (int i = 0; i < 3; ++i) script.wait(0.2).click(52, 323);
    for (int i = 0; i < 2; ++i) script.wait(0.2).click(420, 333);
    // Three pictures are taken: the sliders before, the open box, and the sliders after. This
    // first Alt-X is used up by closing the box, and the one recorded next quits the player.
    script.wait(0.3).action(shot).key("f1").wait(0.5).action(shot).key("alt-x").wait(0.5).action(
        shot);
    script.key("alt-x").quitAfter(Guard);
    EXPECT_EQ(rig.run(), 0) << "the Alt-X that closes the box does not quit";
    ASSERT_EQ(frames.size(), 3u);
    SCOPED_TRACE(frames[0].height);
    EXPECT_EQ(rig.player().view().playback.ChannelVolume[2], 24);
    EXPECT_EQ(rig.player().view().playback.ChannelTranspose[5], -2);
    EXPECT_TRUE(testing::ShowsText(
        frames[1], "PLOVEN IS TELVORN'S INTERACTIVE MIDI PLAYBACK SEQUENCER WHICH DEMOS", 18, 238,
        8, 10));
    EXPECT_TRUE(testing::ShowsText(
        frames[1], "FOR INFORMATION ON USING THIS DEMO. ZOBRIK SUPPORT IS DEVICE-INDEPENDENT!", 18,
        308, 8, 10));
    // 72 cells of 8 pixels from x = 18 end at 594, inside the box, so the sliders beneath must not
    // show through.
    EXPECT_TRUE(testing::ShowsText(frames[1], std::string(72, ' '), 18, 294, 8, 10))
        << "the empty line stays empty";
    EXPECT_FALSE(testing::SameArea(frames[0], frames[1], BoxX, BoxY, BoxW, BoxH));
    EXPECT_TRUE(testing::SameArea(frames[0], frames[1], 0, 0, 640, BoxY))
        << "only the sliders are covered";
    // The whole screen is compared, not just the box's area, at the height of the adapter in use.
    EXPECT_TRUE(testing::SameArea(frames[0], frames[2], 0, 0, 640, frames[0].height))
        << "restored exactly";
  }
}

TEST(AboutBox, AClickClosesTheBox) {
  PlayerRig rig("SONG.MID /D0");
  std::vector<platform::RgbFrame> frames;
  const auto shot = [&](platform::Machine&) { frames.push_back(rig.screen()); };
  // The click at (100, 100) lies above the box, which begins at y = 220, so a click need not hit
  // the box to close it. The final Alt-X quits only if the box is already gone.
  rig.script()
      .wait(0.2)
      .action(shot)
      .key("f1")
      .wait(0.5)
      .click(100, 100)
      .wait(0.5)
      .action(shot)
      .key("alt-x");
  rig.script().quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(testing::SameArea(frames[0], frames[1], 0, 0, 640, 480));
}

TEST(AboutBox, TheDisplayMovesWhileItIsOpenAndTheNextSongWaitsForItToClose) {
  PlayerRig rig("@LIST.RSP");
  rig.writeFile("LIST.RSP", "A.MID /D0\nB.MID /D0\n");
  // Eight quarters at the standard 120 a minute. A note lasts 90 ticks and the next starts 6
  // later, making 96 a quarter, and the velocity climbs from 70 to 119, inside MIDI's limit of
  // 127.
  song_builder::Smf rising(0, 96);  // four seconds, each quarter louder
  song_builder::Track& notes = rising.addTrack();
  for (uint8_t quarter = 0; quarter < 8; ++quarter) {
    notes.noteOn(quarter == 0 ? 0 : 6, 0, 60, static_cast<uint8_t>(70 + 7 * quarter))
        .noteOff(90, 0, 60);
  }
  notes.endOfTrack();
  rig.writeFile("A.MID", rising.bytes());
  rig.writeFile("B.MID", testing::NotesSong(2));
  std::vector<platform::RgbFrame> frames;
  std::vector<size_t> started;
  const auto look = [&](platform::Machine&) {
    frames.push_back(rig.screen());
    started.push_back(rig.progress().starts.size());
  };
  // The looks fall about 1.2, 2.2, 6.2 and 6.7 seconds in. The first two are within song A's four
  // seconds, so they can show movement; the third comes after its end with the box still open.
  rig.script().key("enter").wait(0.2).key("f1").wait(1).action(look).wait(1).action(look);
  rig.script().wait(4).action(look).key("space").wait(0.5).action(look).quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_FALSE(testing::SameArea(frames[0], frames[1], 445, 120, 60, 20)) << "the time moves";
  EXPECT_FALSE(testing::SameArea(frames[0], frames[1], 5, 350, 630, 125)) << "the meters move";
  // The third 1 is the point of the test: song A is over, yet no second start is recorded until
  // Space has closed the box.
  EXPECT_EQ(started, (std::vector<size_t>{1, 1, 1, 2})) << "song B starts once the box is closed";
}

}  // namespace
}  // namespace player
