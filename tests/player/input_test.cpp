// Keyboard and mouse: the codes of keys and clicks, the mouse detection, the waits and the EGA
// view scroll.

#include <gtest/gtest.h>

#include <map>

#include "harness.h"
#include "platform/firmware/bios_data_area.h"
#include "platform/firmware/bios_keyboard.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/firmware/key_codes.h"
#include "platform/firmware/mouse_driver.h"
#include "platform/hardware/rgb_frame.h"
#include "platform/hardware/vga_adapter.h"
#include "platform/machine_config.h"

namespace player {
namespace {

using testing::PlayerRig;
using testing::RunOptions;

// Checks how key presses and mouse clicks turn into one set of input codes, and how a running
// player acts on them. The tests of ReadKey, MouseCall, PollMouse and WaitTicks call the player
// directly on a rig that is not run, so they set up the state they need by hand. The others queue
// a script of waits, keys and clicks before run() plays it out, and actions inside the script
// capture state in mid-run. Guard is the limit handed to quitAfter, and guardFired() tells whether
// it was reached.
constexpr double Guard = 120;

// A plain key gives its character code, with letters upper-cased, so "e" and "E" both read as 69.
// A key without a character gives 1000 plus its BIOS scan code: F1 has scan code 59 and reads as
// 1059, and Alt-X has 45 and reads as 1045.
TEST(ReadKey, CharactersUpperCasedAndExtendedKeysAsThousandPlusScanCode) {
  struct Case {
    const char* key;
    uint16_t code;
  };
  const Case cases[] = {
      {"e", 69},     {"E", 69},     {"f", 70},       {"F", 70},    {"enter", 13},
      {"space", 32}, {"esc", 27},   {"1", 49},       {"~", 126},   {"f1", 1059},
      {"f2", 1060},  {"f10", 1068}, {"alt-x", 1045}, {"up", 1072}, {"right", 1077},
  };
  PlayerRig rig;
  // One push is matched by one read, so the buffer is empty again after each case. The read after
  // the loop relies on that to see None.
  for (const Case& c : cases) {
    rig.machine().keyboard().push(*platform::keyFromName(c.key));
    EXPECT_EQ(rig.player().ReadKey(false), c.code) << c.key;
  }
  EXPECT_EQ(rig.player().ReadKey(false), input_code::None) << "no key waiting";
}

TEST(MouseCall, TheDriverIsDetectedFromItsVector) {
  struct Case {
    const char* what;
    bool mouse;
    bool pointAtIret;
    bool present;
  };
  for (const Case& c : {Case{"a driver", true, false, true},
                        Case{"no driver: vector 0000:0000", false, false, false},
                        Case{"a vector that points at an IRET", false, true, false}}) {
    RunOptions options;
    options.mouse = c.mouse;
    PlayerRig rig("", options);
    // A vector that is not null does not prove a driver: the dummy handler does nothing but
    // return, so the player must still report no mouse.
    if (c.pointAtIret)
      rig.machine().interrupts().setVector(0x33, platform::InterruptTable::DummyHandler);
    // Filled with ones so that an ax of 0 after a failed Reset shows that MouseCall wrote the
    // answer.
    MouseRegs out{1, 1, 1, 1};
    rig.player().MouseCall(platform::mouse_function::Reset, {}, out);
    EXPECT_EQ(rig.player().view().input.MousePresent, c.present) << c.what;
    EXPECT_EQ(out.ax, c.present ? platform::MouseDriver::Installed : 0) << c.what;
    // Without a driver, the other functions leave the answer as it was.
    MouseRegs status{7, 7, 7, 7};
    rig.player().MouseCall(platform::mouse_function::GetStatus, {}, status);
    EXPECT_EQ(status.bx, c.present ? 0 : 7) << c.what;
    MouseRegs other{7, 7, 7, 7};
    // Function 5 must give an ax of 0 in all three cases, with or without a driver.
    rig.player().MouseCall(5, {}, other);
    EXPECT_EQ(other.ax, 0) << "an unknown function answers zeros";
  }
}

TEST(PollMouse, AClickGivesTheCodeOfTheFirstZoneUnderTheCursor) {
  struct Case {
    int16_t x;
    int16_t y;
    uint16_t buttons;
    uint16_t code;
    bool resetMode;
  };
  // Channel zones are 19 pixels apart and 17 wide: x 14 to 30 is channel 0, 31 and 32 are the gap,
  // and 33 starts channel 1. The code is the row's base plus the channel, so transposition down on
  // channel 15 lies at 325 + 15 * 19 = 610 and gives 5048 + 15 = 5063. Buttons that have a key
  // give that key's code, such as 13 for play and 1045 for Alt-X.
  const Case cases[] = {
      {14, 320, 1, 5000, false},  // volume up, channel 0, its top-left pixel
      {30, 327, 1, 5000, false},  // and its bottom-right one
      {31, 320, 1, 0, false},     // the 2-pixel gap to channel 1
      {33, 320, 1, 5001, false},  {14, 328, 1, 0, false},  // between the up and the down row
      {14, 330, 2, 5016, true},                            // volume down, channel 0, right button
      {325, 330, 1, 5048, false},                          // transposition down, channel 0
      {610, 337, 1, 5063, false},                          // transposition down, channel 15
      {440, 185, 1, 70, false},                            // skip
      {500, 200, 2, 13, true},                             // play, right button acts like the left
      {536, 185, 1, 27, false},                            // stop
      {628, 209, 1, 32, false},                            // pause
      {445, 145, 1, 5068, false},                          // the time strip
      {411, 18, 1, 1045, false},                           // "ALT-X QUITS"
      {440, 185, 3, 0, false},                             // both buttons
      {440, 185, 0, 0, false},                             // no button
      {0, 0, 1, 0, false},                                 // no zone
  };
  PlayerRig rig;
  Player& player = rig.player();
  // The main loop does not run here, so the zones, the mouse detection and the video mode must be
  // in place before the first poll. Mode 18 is the 640 by 480 VGA mode.
  player.SetupZones();
  MouseRegs out;
  player.MouseCall(platform::mouse_function::Reset, {}, out);
  rig.machine().memory().write8(platform::bda::at(platform::bda::VideoMode), 18);
  for (const Case& c : cases) {
    rig.machine().mouse().setPosition({c.x, c.y});
    rig.machine().mouse().setButtons(c.buttons);
    EXPECT_EQ(player.PollMouse(), c.code) << c.x << "," << c.y << " buttons " << c.buttons;
    // ResetMode is compared for a single button alone. Both true cases are followed by a left
    // click that must turn it false again, so a value left over from the case before would show.
    if (c.buttons == 1 || c.buttons == 2) {
      EXPECT_EQ(player.view().playback.ResetMode, c.resetMode) << c.x << "," << c.y;
    }
  }
}

TEST(MainLoop, AClickWinsOverAKeyReadInTheSamePass) {
  PlayerRig rig("SONG.MID /D0");
  rig.writeFile("SONG.MID", testing::NotesSong(4));
  // The key goes straight into the keyboard: a script's click after a key waits for the next pass.
  rig.script()
      .wait(0.5)
      .action([](platform::Machine& machine) {
        machine.keyboard().push(*platform::keyFromName("enter"));
      })
      .click(360, 12)  // "ALT-X QUITS"
      .quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  EXPECT_TRUE(rig.progress().starts.empty()) << "the Enter was lost";
  EXPECT_FALSE(rig.script().guardFired());
}

TEST(MainLoop, AHeldButtonRepeatsOnASliderOncePerTickAndWaitsForTheReleaseOnPause) {
  PlayerRig rig("SONG.MID /D0");
  rig.writeFile("SONG.MID", testing::NotesSong(40));
  int16_t volume = 0;
  // The point lies in the volume-up zone of channel 0. At 18.2 ticks a second, 0.55 s spans about
  // ten ticks, and with steps of 8 that makes a volume near 80.
  rig.script().wait(0.2).hold(20, 323, 0.55).wait(0.2).action([&](platform::Machine&) {
    volume = rig.player().view().playback.ChannelVolume[0];
  });
  // A second on the pause button spans about eighteen ticks. Pause must act on the press alone, or
  // it would switch on and off while the button is held.
  rig.script().key("enter").wait(1).hold(600, 195, 1.0).wait(0.5).action([&](platform::Machine&) {
    EXPECT_TRUE(rig.player().view().playback.Paused) << "paused once, not once per pass";
  });
  rig.script().key("alt-x").quitAfter(Guard);
  rig.run();
  // Half a second is about nine BIOS ticks: a step on each.
  EXPECT_GE(volume, 8 * 8);
  EXPECT_LE(volume, 11 * 8);
}

TEST(MainLoop, KeysThatMapToNoActionAreDropped) {
  PlayerRig rig("SONG.MID /D0");
  rig.writeFile("SONG.MID", testing::NotesSong(2));
  // The unmapped keys come before Enter, so the single start shows that they neither block the
  // loop nor start a song. No Alt-X follows: the run has to end by itself after the song, before
  // the guard.
  rig.script().wait(0.2).key("up").key("f2").key("f10").key("x").key("e").key("enter").quitAfter(
      Guard);
  EXPECT_EQ(rig.run(), 0);
  EXPECT_EQ(rig.progress().starts.size(), 1u);
  EXPECT_FALSE(rig.script().guardFired());
}

TEST(StartUp, TheCursorIsShownOnThePlayButton) {
  PlayerRig rig("SONG.MID /D0");
  bool checked = false;
  rig.script().wait(0.2).action([&](platform::Machine& machine) {
    EXPECT_TRUE(machine.mouse().cursorVisible());
    EXPECT_EQ(machine.mouse().position(), (platform::MousePosition{516, 202}));
    // Without this flag the test would pass even if the action never ran.
    checked = true;
  });
  rig.script().key("alt-x");
  rig.run();
  EXPECT_TRUE(checked);
}

TEST(WaitTicks, WaitsForTheBiosTickCountToMove) {
  for (uint16_t ticks : {1, 3}) {
    PlayerRig rig;
    platform::Memory& memory = rig.machine().memory();
    const uint32_t before = memory.read32(platform::bda::at(platform::bda::TickCount));
    rig.player().WaitTicks(ticks);
    // The count must have moved by exactly the number asked for, so a wait of 1 has to return
    // before a second tick arrives.
    EXPECT_EQ(memory.read32(platform::bda::at(platform::bda::TickCount)) - before, ticks);
  }
}

uint16_t DisplayStart(platform::Machine& machine) {
  // The start address counts bytes in a plane, eight pixels each, so one row of 640 pixels is 80
  // addresses.
  return machine.adapter()->crtc().startAddress();
}

TEST(ToggleEgaScroll, TheEKeyScrollsAnEgaViewToTheMetersAndBack) {
  std::map<platform::AdapterKind, std::array<platform::RgbFrame, 2>> frames;  // before and after E
  for (platform::AdapterKind adapter : {platform::AdapterKind::Ega, platform::AdapterKind::Vga}) {
    const bool ega = adapter == platform::AdapterKind::Ega;
    RunOptions options;
    options.adapter = adapter;
    PlayerRig rig("SONG.MID /D0", options);
    std::vector<uint16_t> starts;
    std::vector<bool> cursor;
    const auto look = [&](platform::Machine& machine) {
      starts.push_back(DisplayStart(machine));
      cursor.push_back(machine.mouse().cursorVisible());
    };
    rig.script()
        .wait(0.2)
        .action(look)
        .action([&](platform::Machine&) { frames[adapter][0] = rig.screen(); })
        .key("e")
        .wait(5)
        .action(look)
        .action([&](platform::Machine&) { frames[adapter][1] = rig.screen(); })
        .key("E")
        .wait(5)
        .action(look)
        .key("alt-x");
    rig.run();
    // The EGA shows 350 of the panel's 480 rows, so reaching the bottom takes 480 - 350 = 130
    // rows, a start address of 130 * 80 = 10400. The VGA shows the whole panel and stays at 0.
    const std::vector<uint16_t> expected =
        ega ? std::vector<uint16_t>{0, 130 * 80, 0} : std::vector<uint16_t>{0, 0, 0};
    EXPECT_EQ(starts, expected);
    EXPECT_EQ(cursor, (std::vector<bool>{true, !ega, true})) << "hidden while scrolled";
  }
  // Scrolled, the EGA shows the meters, the panel's rows 350..479, at the bottom of its view as the
  // VGA shows them (above them, the ROM font of the button symbols differs).
  const platform::RgbFrame& ega = frames[platform::AdapterKind::Ega][1];
  const platform::RgbFrame& vga = frames[platform::AdapterKind::Vga][1];
  ASSERT_EQ(ega.height, 350);
  ASSERT_EQ(vga.height, 480);
  // Scrolled by 130, EGA row 220 holds panel row 350, where the meters begin, and row 349 holds
  // the last one, 479.
  for (int row = 220; row < 350; ++row) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(ega.pixel(x, row), vga.pixel(x, row + 130)) << x << "," << row;
    }
  }
  EXPECT_TRUE(testing::SameArea(frames[platform::AdapterKind::Vga][0], vga, 0, 0, 640, 480))
      << "the VGA view does not move";
}

}  // namespace
}  // namespace player
