// The panel as the screen shows it: the start-up picture against golden images, the text rules
// and the now-playing bar.

#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"
#include "platform/hardware/rgb_frame.h"
#include "platform/machine_config.h"
#include "tests/support/golden_image.h"

namespace player {
namespace {

using testing::PlayerRig;
using testing::RunOptions;

// Compares a whole picture with the image stored under the given name. The start-up tests use it;
// the other drawing tests look for a text at a pixel position, compare an area of two pictures or
// check single pixels, so a change elsewhere on the panel does not touch them.
void ExpectGolden(const platform::RgbFrame& frame, const std::string& name) {
  test_support::ExpectMatchesGolden(frame, "tests/player/golden", name);
}

// The picture is taken inside a scripted action, because the screen has to be read while the
// program runs; run() fills frame through the captured reference. Enter is never pressed, so this
// is the panel before a song starts.
platform::RgbFrame StartUpPicture(platform::AdapterKind adapter) {
  RunOptions options;
  options.adapter = adapter;
  PlayerRig rig("song.mid /d1 /mgm /p9 /r2", options);
  platform::RgbFrame frame;
  rig.script().wait(0.5).action([&](platform::Machine&) { frame = rig.screen(); }).key("alt-x");
  rig.run();
  return frame;
}

TEST(Panel, StartUpPictureOnAVga) {
  const platform::RgbFrame frame = StartUpPicture(platform::AdapterKind::Vga);
  // A wrong video mode stops the test here, before the comparison with the golden image.
  ASSERT_EQ(frame.height, 480);
  ExpectGolden(frame, "start_up_vga");
}

TEST(Panel, StartUpPictureOnAnEgaShowsTheRowsAboveTheMeters) {
  const platform::RgbFrame frame = StartUpPicture(platform::AdapterKind::Ega);
  ASSERT_EQ(frame.height, 350);
  ExpectGolden(frame, "start_up_ega");
}

TEST(Panel, WithNeitherAnEgaNorAVgaTheRunEndsWithAMessage) {
  RunOptions options;
  options.adapter = platform::AdapterKind::None;
  // ProgramRun gives the exit code and the printed text, which is what this case is about.
  testing::ProgramRun run("SONG.MID /D0", options);
  run.script().key("enter").quitAfter(10);
  EXPECT_EQ(run.run(), status::NoGraphicsAdapter);
  EXPECT_EQ(run.output(), "PLOVEN uses EGA/VGA graphics while playing MIDI files.\nPLOVEN: 4 \n");
}

TEST(PrepareText, EmptyBecomesAQuestionMarkAndATildeSelectsTheSmallAlphabet) {
  struct Case {
    std::string text;
    std::string prepared;
    std::string textAfter;
  };
  // After a tilde, which is dropped, letters are raised to upper case and 40h is added: v becomes
  // V (56h) and then 96h, [ (5Bh) becomes 9Bh. The space, 1 and @ stay as they are. The last row
  // is cut from 150 characters to 100.
  const Case cases[] = {
      {"", "?", "?"},
      {"PLAIN text", "PLAIN text", "PLAIN text"},
      {"~VU", "\x96\x95", "~VU"},
      {"~vu 1@[`", "\x96\x95 1@\x9B\xA0", "~vu 1@[`"},
      {std::string(150, 'A'), std::string(100, 'A'), std::string(150, 'A')},
  };
  PlayerRig rig;
  for (const Case& c : cases) {
    // PrepareText may change its argument: an empty text itself becomes a question mark. The copy
    // lets the test look at that afterwards.
    std::string text = c.text;
    EXPECT_EQ(rig.player().PrepareText(text), c.prepared) << c.text;
    EXPECT_EQ(text, c.textAfter);
  }
}

TEST(CenterOffset, CentresByTheGlyphWidthsOfTheCurrentFont) {
  PlayerRig rig;
  rig.graphics().UseSegmentFont();
  // Half the box less half the text: 19 characters of 8 pixels are 152 wide, so the offset is 95 -
  // 76 = 19.
  EXPECT_EQ(rig.player().CenterOffset("  PLOVEN 0.8 BETA  ", 190), 95 - 76);
  rig.graphics().UseProportionalFont();
  EXPECT_EQ(rig.player().CenterOffset("Hi!", 100), 50 - 9);
}

TEST(DrawTitle, TheTwoLinesTakeTurnsAndEachCoversTheOther) {
  PlayerRig rig("SONG.MID /D0");
  std::vector<platform::RgbFrame> frames;
  rig.script()
      .wait(0.2)
      .action([&](platform::Machine&) {
        frames.push_back(rig.screen());
        rig.player().DrawTitle();
        frames.push_back(rig.screen());
        rig.player().DrawTitle();
        frames.push_back(rig.screen());
      })
      .key("alt-x");
  rig.run();
  ASSERT_EQ(frames.size(), 3u);
  // Both lines have 19 characters of 8 pixels: 152 of the box's 190, from x = 459.
  EXPECT_TRUE(testing::ShowsText(frames[0], "  PLOVEN 0.8 BETA  ", 459, 7, 0));
  EXPECT_TRUE(testing::ShowsText(frames[1], "SPACE PAUSE ESC NXT", 459, 7, 0));
  // The third picture must equal the first over the box and a margin of 5 pixels on either side,
  // so remains of the second line would show up.
  EXPECT_TRUE(testing::SameArea(frames[0], frames[2], 435, 2, 200, 24)) << "nothing left behind";
}

TEST(DrawNowPlaying, TheNameIsCutOrPaddedSoThatAltXQuitsStaysInPlace) {
  struct Case {
    std::string name;
    std::string shown;
  };
  // The name's field is 27 characters wide. SHORT.MID gets 18 spaces, and the 33 characters of the
  // long path lose their last 6.
  const Case cases[] = {
      {"SHORT.MID", "SHORT.MID                  "},
      {"\\A\\VERY\\LONG\\PATH\\TO\\THE\\SONG.MID", "\\A\\VERY\\LONG\\PATH\\TO\\THE\\SO"},
  };
  for (const Case& c : cases) {
    PlayerRig rig("SONG.MID /D0");
    platform::RgbFrame frame;
    rig.script()
        .wait(0.2)
        .action([&](platform::Machine&) {
          rig.player().DrawNowPlaying(c.name);
          frame = rig.screen();
        })
        .key("alt-x");
    rig.run();
    EXPECT_TRUE(testing::ShowsText(frame, "NOW PLAYING " + c.shown + "ALT-X QUITS", 15, 7, 0))
        << c.name;
  }
}

TEST(DrawNowPlaying, AnEmptyNameShowsABlankBar) {
  PlayerRig rig("SONG.MID /D0");
  platform::RgbFrame frame;
  rig.script()
      .wait(0.2)
      .action([&](platform::Machine&) {
        rig.player().DrawNowPlaying("");
        frame = rig.screen();
      })
      .key("alt-x");
  rig.run();
  const uint32_t darkGrey = testing::PaletteColour(8);
  for (int y = 7; y < 21; ++y) {
    // ASSERT ends the test at the first wrong pixel; EXPECT could report up to 411 * 14 = 5754 of
    // them.
    for (int x = 12; x < 423; ++x) ASSERT_EQ(frame.pixel(x, y), darkGrey) << x << "," << y;
  }
}

}  // namespace
}  // namespace player
