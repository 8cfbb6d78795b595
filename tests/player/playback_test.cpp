// Playback control through the keys and buttons a user presses: starting, looping, advancing and
// repeating, pause, skip, the boost and the channel sliders.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "harness.h"
#include "platform/firmware/mouse_driver.h"
#include "platform/hardware/host_port.h"
#include "platform/hardware/rgb_frame.h"
#include "player/exit_message.h"
#include "tests/support/register_log.h"
#include "tests/support/run_status_printer.h"

namespace player {
namespace {

using testing::PlayerRig;
using testing::ProgramRun;
using testing::RunOptions;

// The tests write their songs, queue keys, clicks and actions in a script, and only then call
// run(), which plays the script to the end of the program. State that the closing fade overwrites
// has to be read in an action during the run; what the player itself keeps can be read afterwards.
// PlayerRig opens up the player, the driver and the recorded progress, while ProgramRun shows the
// exit code and the printed text. A test that must end by itself also checks that this guard did
// not fire.
constexpr double Guard = 120;  // virtual seconds after which a run is ended from outside

TEST(Playback, AltXBeforeEnterEndsWithZeroAfterTheFade) {
  ProgramRun run("SONG.MID /D0");
  run.writeFile("SONG.MID", testing::NotesSong(4));
  run.script().wait(0.5).key("alt-x").quitAfter(Guard);
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(run.output(), "PLOVEN: 0 \n");

  // The same keys once more on a rig, which shows what the exit code and the output cannot: that
  // no song was started, that the fade reached its end and that the driver is closed.
  PlayerRig rig("SONG.MID /D0");
  rig.writeFile("SONG.MID", testing::NotesSong(4));
  rig.script().wait(0.5).key("alt-x").quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  EXPECT_TRUE(rig.progress().starts.empty()) << "nothing plays before Enter";
  for (int16_t volume : rig.midi().info().channelVolume) EXPECT_EQ(volume, -128) << "faded out";
  EXPECT_FALSE(rig.midi().isOpen());
  EXPECT_FALSE(rig.script().guardFired());
}

// Escape gives up the current entry even when it has not started. A single file then has nothing
// left to play; a list goes on with entry 2, which starts without Enter being pressed.
TEST(Playback, EscapeBeforeEnterEndsASingleFileRunAndStartsEntryTwoOfAList) {
  {
    PlayerRig rig("SONG.MID /D0");
    rig.writeFile("SONG.MID", testing::NotesSong(4));
    rig.script().wait(0.5).key("esc").quitAfter(Guard);
    EXPECT_EQ(rig.run(), 0);
    EXPECT_TRUE(rig.progress().starts.empty());
    EXPECT_FALSE(rig.script().guardFired());
  }
  {
    PlayerRig rig("@LIST.RSP");
    rig.writeFile("LIST.RSP", "A.MID /D0\nB.MID /D0\n");
    rig.writeFile("A.MID", testing::NotesSong(4));
    rig.writeFile("B.MID", testing::NotesSong(4));
    rig.script().wait(0.5).key("esc").quitAfter(Guard);
    EXPECT_EQ(rig.run(), 0);
    EXPECT_EQ(rig.progress().names(), std::vector<std::string>{"B.MID"});
    EXPECT_FALSE(rig.script().guardFired()) << "entry 2 played to its end";
  }
}

TEST(Playback, EnterWhilePlayingDoesNothing) {
  PlayerRig rig("SONG.MID /D0");
  rig.writeFile("SONG.MID", testing::NotesSong(8));
  rig.script()
      .key("enter")
      .wait(1)
      .key("enter")
      .wait(1)
      .action([](platform::Machine& machine) {
        // The pointer is put over the button before the click, so both ways to start, key and
        // mouse, are tried during the song.
        machine.mouse().setPosition({516, 202});  // the play button
      })
      .click(516, 202)
      .quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  ASSERT_EQ(rig.progress().starts.size(), 1u);
  // 8 quarters of 96 ticks are 768; the last note ends 6 ticks before its quarter does, which
  // leaves 762. A second start, by Enter or by the button, would add to starts and fail the check
  // above.
  EXPECT_EQ(rig.progress().starts[0].lengthTicks, 8u * 96 - 6)
      << "the silent scan measured the song";
  EXPECT_FALSE(rig.script().guardFired());
}

TEST(Playback, AnEntryLoopsWithoutBeingReadAgainShowingItsLoopCount) {
  PlayerRig rig("SONG.MID /D0 /R3");
  rig.writeFile("SONG.MID", testing::NotesSong(4));  // two seconds
  std::vector<platform::RgbFrame> frames;
  const auto shot = [&](platform::Machine&) { frames.push_back(rig.screen()); };
  // The file is deleted during the first pass, so a loop that went back to the disk would fail.
  // The pictures are taken 1, 3 and 5 seconds after Enter, one in each pass of two seconds, and
  // the loop count shown goes down from 3 to 1.
  rig.script()
      .key("enter")
      .wait(1)
      .action([&](platform::Machine&) { std::filesystem::remove(rig.folder() / "SONG.MID"); })
      .action(shot)
      .wait(2)
      .action(shot)
      .wait(2)
      .action(shot)
      .quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  EXPECT_EQ(rig.progress().names(), (std::vector<std::string>{"SONG.MID", "SONG.MID", "SONG.MID"}));
  std::vector<platform::EntryStart> kinds;
  for (const testing::RecordingProgress::Start& start : rig.progress().starts)
    kinds.push_back(start.start);
  // Names alone cannot tell a loop from the same song started as a new entry; the kind of each
  // start can.
  EXPECT_EQ(kinds, (std::vector{platform::EntryStart::NewEntry, platform::EntryStart::Loop,
                                platform::EntryStart::Loop}))
      << "the host is told a loop from a new entry";
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_TRUE(testing::ShowsText(frames[0], "LOOP 3", 512, 123));
  EXPECT_TRUE(testing::ShowsText(frames[1], "LOOP 2", 512, 123));
  EXPECT_TRUE(testing::ShowsText(frames[2], "LOOP 1", 512, 123));
}

// The host works out how long the rest of a song lasts from the pace told with its positions,
// and forgets the pace with each entry it is told of.
TEST(Playback, TheHostKnowsThePaceAtEveryPositionThoughItIsToldOnlyWhenItChanges) {
  // Slow, fast for four quarters, then slow again: the loop starts at the pace the entry ended on.
  constexpr uint32_t Slow = 500'000;
  constexpr uint32_t Fast = 250'000;
  constexpr uint32_t FastFrom = 4 * 96;
  constexpr uint32_t SlowAgainFrom = 8 * 96;
  song_builder::Smf smf(0, 96);
  song_builder::Track& track = smf.addTrack().tempo(0, Slow);
  // AddNotes stops 6 ticks before the end of its last quarter, so the delta of 6 puts this change
  // exactly on tick 4 * 96 = 384, and the next one on 768.
  testing::AddNotes(track, 4).tempo(6, Fast);
  testing::AddNotes(track, 4).tempo(6, Slow);
  testing::AddNotes(track, 4).endOfTrack();
  PlayerRig rig("SONG.MID /D0 /R2");
  rig.writeFile("SONG.MID", smf.bytes());
  rig.script().key("enter").quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  ASSERT_EQ(rig.progress().starts.size(), 2u) << "the entry and its loop";
  std::array<int, 2> positionsOfEntry{};
  for (const testing::RecordingProgress::Position& position : rig.progress().positions) {
    // The pace is dereferenced below, so a position without one has to end the test here.
    ASSERT_TRUE(position.pace) << "entry " << position.entry << ", tick " << position.ticks;
    EXPECT_EQ(position.pace->ticksPerQuarter, 96);
    // On the tick of a change the position may be told with the old or the new tempo, so neither
    // is demanded there.
    if (position.ticks != FastFrom && position.ticks != SlowAgainFrom) {
      const bool fast = position.ticks > FastFrom && position.ticks < SlowAgainFrom;
      EXPECT_EQ(position.pace->microsecondsPerQuarter, fast ? Fast : Slow)
          << "entry " << position.entry << ", tick " << position.ticks;
    }
    // at() throws on an entry index above 1, where plain indexing would write past the array.
    ++positionsOfEntry.at(position.entry);
  }
  // Each pass has 12 quarters, so this asks for more than one position per quarter and keeps the
  // loop above from passing on a handful of checks.
  EXPECT_GT(positionsOfEntry[0], 12);
  EXPECT_GT(positionsOfEntry[1], 12);
  // A player that compared only with the last pace it told would reach 5: the loop begins at Slow,
  // which is also where the first pass ended, and the host has forgotten it by then.
  EXPECT_EQ(rig.progress().pacesTold, 6) << "each entry's three tempos, each told once";
}

TEST(Playback, AListRepeatedTwicePlaysEveryEntryTwice) {
  PlayerRig rig("@LIST.RSP /R2");
  // The comment line is no entry, and the comment behind B.MID is not part of its options. The two
  // entries name different devices, so the device changes between the songs in both passes.
  rig.writeFile("LIST.RSP", "A.MID /D0\n; a comment\nB.MID /D1 ;the second\n");
  rig.writeFile("A.MID", testing::NotesSong(2));
  rig.writeFile("B.MID", testing::NotesSong(2));
  rig.script().key("enter").quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  EXPECT_EQ(rig.progress().names(), (std::vector<std::string>{"A.MID", "B.MID", "A.MID", "B.MID"}));
  EXPECT_FALSE(rig.script().guardFired());
}

// The chip's registers at every key-on of voice 0, and when it came.
struct KeyOn {
  uint64_t clock;
  std::array<uint8_t, 256> registers;
};
// Replays the card's writes into a copy of its registers. A key-on is bit 20h of register B0h
// going from clear to set: 2Eh after 0Eh counts, while a second 2Eh, such as a rewrite of the
// pitch, does not.
std::vector<KeyOn> KeyOnsOfVoiceZero(const test_support::RegisterLog& cardLog) {
  std::vector<KeyOn> keyOns;
  std::array<uint8_t, 256> registers{};
  for (const platform::OplWrite& write : cardLog.writes()) {
    // The old value must be looked at before the write is stored, or no edge would ever be seen.
    // The snapshot is taken after storing, so it holds the key-on write itself.
    const bool rising =
        write.reg == 0xB0 && (write.value & 0x20) != 0 && (registers[0xB0] & 0x20) == 0;
    registers[write.reg] = write.value;
    if (rising) keyOns.push_back({write.clock, registers});
  }
  return keyOns;
}

TEST(Playback, EveryStartOfASongIsTheSame) {
  // The song ends in the percussive mode with a program change, a bend range of 12 and a full bend
  // up; none of it may reach the next start, nor the first one after the silent scan.
  song_builder::Smf smf(0, 96);
  // The single note comes first and the changes follow it, so within one pass they cannot touch
  // it. If the note of any start sounds different, state was carried over from an earlier pass or
  // from the scan.
  smf.addTrack()
      .noteOn(0, 0, 60, 100)
      .noteOff(96, 0, 60)
      .sequencerSpecific(0, std::vector<uint8_t>{0x00, 0x00, 0x3F, 0x00, 0x02, 1})
      .programChange(0, 0, 40)
      .sequencerSpecific(0, std::vector<uint8_t>{0x00, 0x00, 0x3F, 0x00, 0x03, 12})
      .pitchBend(0, 0, 0x3FFF)
      .endOfTrack(10);
  struct Case {
    const char* commandTail;
    size_t plays;
  };
  // Three ways to reach a start: the first one, right after the silent scan; a loop of the same
  // entry; and a second pass through a list, where the entry's own line is taken again. The song
  // has one note, so the key-ons counted are the plays, and a scan that reached the card would add
  // to them.
  for (const Case& c :
       {Case{"SONG.MID /D0 /MGM", 1}, Case{"SONG.MID /D0 /MGM /R2", 2}, Case{"@LIST.RSP /R2", 2}}) {
    SCOPED_TRACE(c.commandTail);
    PlayerRig rig(c.commandTail);
    test_support::RegisterLog cardLog(*rig.machine().adlibCard());
    rig.writeFile("LIST.RSP", "SONG.MID /D0 /MGM\n");
    rig.writeFile("SONG.MID", smf.bytes());
    rig.script().key("enter").quitAfter(Guard);
    EXPECT_EQ(rig.run(), 0);
    const std::vector<KeyOn> keyOns = KeyOnsOfVoiceZero(cardLog);
    ASSERT_EQ(keyOns.size(), c.plays);
    for (const KeyOn& keyOn : keyOns) {
      EXPECT_EQ(keyOn.registers[0xA0], 0xB2) << "note 60 at its own pitch: F-number 2B2h";
      // 2Eh is the key-on bit 20h, block 3 as 0Ch, and 2 for the upper bits of the F-number 2B2h.
      EXPECT_EQ(keyOn.registers[0xB0], 0x2E) << "in block 3";
      EXPECT_EQ(keyOn.registers[0xBD] & 0x20, 0) << "in melodic mode";
      EXPECT_TRUE(keyOn.registers == keyOns[0].registers) << "the chip as at the first start";
    }
  }
}

TEST(Playback, TheFirstNoteComesAtOnceAfterTheSilentScan) {
  // Thousands of pitch bends, each of which would cost register writes if the scan sent them.
  song_builder::Smf smf(0, 96);
  song_builder::Track& track = smf.addTrack().noteOn(0, 0, 60, 100).noteOff(96, 0, 60);
  // The bends are all at the tick where the note ends, so they add work but no length. Each value
  // differs from the one before, so none of them repeats the previous bend.
  for (uint16_t bend = 0; bend < 6000; ++bend) track.pitchBend(0, 0, bend);
  track.endOfTrack();
  PlayerRig rig("SONG.MID /D0");
  test_support::RegisterLog cardLog(*rig.machine().adlibCard());
  rig.writeFile("SONG.MID", smf.bytes());
  rig.script().wait(0.5).key("enter").quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  const std::vector<KeyOn> keyOns = KeyOnsOfVoiceZero(cardLog);
  ASSERT_EQ(keyOns.size(), 1u);
  // Enter is pressed at 0.5 seconds of virtual time, and that wait is taken off. The limit of 20
  // milliseconds covers the scan of the whole song and the start.
  EXPECT_LT(platform::secondsFromClocks(keyOns[0].clock) - 0.5, 0.020) << "seconds after Enter";
}

TEST(Playback, EscapeDuringTheLastEntryEndsTheRunAndSilencesTheCard) {
  PlayerRig rig("SONG.MID /D0");
  rig.writeFile("SONG.MID", testing::NotesSong(20));
  test_support::RegisterLog cardLog(*rig.machine().adlibCard());
  rig.script().key("enter").wait(1).key("esc").quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  EXPECT_FALSE(rig.script().guardFired());
  // Both operators of every melodic voice end at attenuation 63.
  constexpr uint8_t OperatorOffsets[] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
  for (uint8_t offset : OperatorOffsets) {
    // The second operator's register lies 3 above the first one's: offset 8 gives 48h and 4Bh.
    for (uint8_t reg : {static_cast<uint8_t>(0x40 + offset), static_cast<uint8_t>(0x43 + offset)}) {
      // Starting at 0 makes a register that was never written fail as well.
      uint8_t last = 0;
      for (const platform::OplWrite& write : cardLog.writes()) {
        if (write.reg == reg) last = write.value;
      }
      // Only the low six bits are the attenuation; the upper two are the key scaling and may have
      // any value.
      EXPECT_EQ(last & 0x3F, 0x3F) << "register " << int{reg};
    }
  }
}

TEST(Playback, PauseThenEscapeStartsTheNextSongUnpausedWithTheVolumesRestored) {
  PlayerRig rig("@LIST.RSP");
  rig.writeFile("LIST.RSP", "A.MID /D0\nB.MID /D0\n");
  rig.writeFile("A.MID", testing::NotesSong(20));
  rig.writeFile("B.MID", testing::NotesSong(20));
  // Shows that the second action was reached. Had the run ended earlier, its expectations would be
  // skipped without a failure.
  bool checked = false;
  rig.script()
      .key("enter")
      .wait(1)
      .key("space")
      .wait(1)
      .action([&](platform::Machine&) {
        // The pause is seen in three places: the player's flag, the driver's state and the channel
        // volumes at -128. The Escape that follows has to undo each of them, which the second
        // action checks.
        EXPECT_TRUE(rig.player().view().playback.Paused);
        EXPECT_EQ(rig.midi().state().paused, 1);
        for (int16_t volume : rig.midi().info().channelVolume) EXPECT_EQ(volume, -128) << "muted";
      })
      .key("esc")
      .wait(1)
      .action([&](platform::Machine&) {
        checked = true;
        EXPECT_EQ(rig.progress().names(), (std::vector<std::string>{"A.MID", "B.MID"}));
        EXPECT_FALSE(rig.player().view().playback.Paused);
        EXPECT_EQ(rig.midi().state().paused, 0);
        for (int16_t volume : rig.midi().info().channelVolume) EXPECT_EQ(volume, 0) << "restored";
      })
      .key("alt-x")
      .quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  EXPECT_TRUE(checked);
}

TEST(Playback, TheBoostRaisesTheMelodicChannelsOfTheDevice) {
  struct Case {
    const char* tail;
    int top;
    int16_t raised;
  };
  // On the devices that share the voices every channel plays melodic voices.
  for (const Case& c : {Case{"SONG.MID /D0 /V0", 8, 8}, Case{"SONG.MID /D1 /V3", 5, 32},
                        Case{"SONG.MID /D0 /V9", 8, 80}, Case{"SONG.MID /D2 /V0", 15, 8},
                        Case{"SONG.MID /D3 /MGM /P9 /V3", 15, 32}}) {
    PlayerRig rig(c.tail);
    rig.writeFile("SONG.MID", testing::NotesSong(2));
    std::array<int16_t, ChannelCount> shown{};
    // The driver's volumes are copied while the song plays, because the fade at the end leaves
    // them at -128. The player's own ChannelVolume is not changed by the fade and can be read
    // after the run.
    rig.script().key("enter").wait(0.5).action(
        [&](platform::Machine&) { shown = rig.midi().info().channelVolume; });
    rig.script().quitAfter(Guard);
    EXPECT_EQ(rig.run(), 0) << c.tail;
    for (int channel = 0; channel < ChannelCount; ++channel) {
      const int16_t expected = channel <= c.top ? c.raised : 0;
      EXPECT_EQ(rig.player().view().playback.ChannelVolume[static_cast<size_t>(channel)], expected)
          << c.tail << " channel " << channel;
      EXPECT_EQ(shown[static_cast<size_t>(channel)], expected) << c.tail << " channel " << channel;
    }
  }
}

TEST(Playback, ARightClickWalksAVolumeSliderBackToZero) {
  // Channel 3's buttons: up at (71..87, 320..327), down below it at 330..337.
  constexpr int16_t UpY = 323, DownY = 333, X = 78;
  struct Case {
    int16_t rightClickY;
    std::vector<uint16_t> levels;  // SetLevel's levels after the five left clicks up to +40
  };
  // From +40 the walk goes down in steps of 8. A right-click on the up button first takes its
  // ordinary step to 48 and then walks back past 40 to 0.
  const Case cases[] = {
      {DownY, {32, 24, 16, 8, 0}},
      {UpY, {48, 40, 32, 24, 16, 8, 0}},
  };
  for (const Case& c : cases) {
    RunOptions options;
    // The levels sent on the way are what is checked; the final volume alone would not show the
    // walk.
    options.recordLevels = true;
    PlayerRig rig("@LIST.RSP", options);
    rig.writeFile("LIST.RSP", "SONG.MID /D0\n");
    testing::Script& script = rig.script();
    // Five clicks of 8 each make +40. Enter is never pressed, so the sliders work before a song
    // plays.
    for (int click = 0; click < 5; ++click) script.wait(0.3).click(X, UpY);
    script.wait(0.3).action([&](platform::Machine&) {
      EXPECT_EQ(rig.player().view().playback.ChannelVolume[3], 40);
      // Drops the levels of the five left clicks, so that the record begins with the right-click.
      rig.levels().calls.clear();
    });
    script.wait(0.3)
        .click(X, c.rightClickY, platform::mouse_button::Right)
        .wait(0.5)
        .key("alt-x")
        .quitAfter(Guard);
    rig.run();
    std::vector<uint16_t> walk = rig.levels().levelsOf(3);
    // Cut, never lengthened: resize() to a larger size would fill up with zeros, and a walk that
    // stopped at 8 would then seem to have reached 0.
    walk.resize(std::min(walk.size(), c.levels.size()));  // the fade's levels follow
    EXPECT_EQ(walk, c.levels);
  }
}

TEST(Playback, SlidersStopAtTheEndsOfTheirRanges) {
  struct Case {
    uint16_t code;
    int steps;
    int16_t end;
    bool volume;
  };
  // The code is the slider's first code plus the channel, here 2, and another 16 for the down
  // button. The steps go well past each end: 20 volume steps of 8 would make 160 and stop at 120,
  // 40 steps down would make -320 and stop at -128.
  const Case cases[] = {
      {input_code::VolumeFirst + 2, 20, 120, true},
      {input_code::VolumeFirst + 16 + 2, 40, -128, true},
      {input_code::TransposeFirst + 2, 20, 16, false},
      {input_code::TransposeFirst + 16 + 2, 40, -16, false},
  };
  for (const Case& c : cases) {
    PlayerRig rig;
    Player& player = rig.player();
    for (int step = 0; step < c.steps; ++step) {
      if (c.volume) {
        player.AdjustVolume(c.code);
      } else {
        player.AdjustTranspose(c.code);
      }
    }
    // The value the player keeps and the one the driver was given are compared separately, so that
    // they cannot drift apart at the end of the range.
    const int16_t kept = c.volume ? player.view().playback.ChannelVolume[2]
                                  : player.view().playback.ChannelTranspose[2];
    const int16_t sent =
        c.volume ? rig.midi().info().channelVolume[2] : rig.midi().info().channelTranspose[2];
    EXPECT_EQ(kept, c.end) << c.code;
    EXPECT_EQ(sent, c.end) << c.code;
  }
}

TEST(Playback, SkipAheadJumpsFourQuartersPastThePosition) {
  // With 19200 ticks per quarter four quarters are 76800 ticks, more than 16 bits hold; cut to 16
  // bits the jump would be only 11264 ticks, less than one quarter.
  for (const uint16_t division : {uint16_t{96}, uint16_t{19200}}) {
    SCOPED_TRACE(division);
    song_builder::Smf smf(0, division);
    song_builder::Track& track = smf.addTrack();
    for (int quarter = 0; quarter < 40; ++quarter) {  // twenty seconds
      track.noteOn(0, 0, 60, 100).noteOff(division, 0, 60);
    }
    track.endOfTrack();
    PlayerRig rig("SONG.MID /D0");
    rig.writeFile("SONG.MID", smf.bytes());
    // Both the small and the capital letter have to skip.
    rig.script().key("enter").wait(1).key("f").wait(2).key("F").quitAfter(Guard);
    EXPECT_EQ(rig.run(), 0);
    // Two skips of four quarters each take four of the twenty seconds away.
    const double seconds = platform::secondsFromClocks(rig.machine().clock().now());
    // At the default tempo a quarter lasts half a second, so each skip saves 2 seconds and the run
    // takes about 16. One skip failing would give about 18.
    EXPECT_GT(seconds, 15);
    EXPECT_LT(seconds, 17);
  }
}

// The choices where the program's rules leave a song that could never run.
TEST(Playback, AnEntryWithoutADeviceOfItsOwn) {
  struct Case {
    const char* what;
    std::string list;
    int16_t status;
    std::vector<std::string> played;
  };
  // A first line without any option and one with options but no /D end with different statuses.
  // Later lines may leave /D out, with or without other options, once a device has been opened.
  const Case cases[] = {
      {"first line without options: no device was ever opened",
       "A.MID\nB.MID /D0\n",
       status::NoDeviceOption,
       {}},
      {"a list with no usable line", ";nothing\n\n", status::NoDeviceOption, {}},
      {"first line with options but no /D", "A.MID /R2\n", status::BadLine, {}},
      {"a later line without /D plays on the device opened last",
       "A.MID /D1\nB.MID\nC.MID /R1\n",
       status::Ok,
       {"A.MID", "B.MID", "C.MID"}},
  };
  for (const Case& c : cases) {
    PlayerRig rig("@LIST.RSP");
    rig.writeFile("LIST.RSP", c.list);
    for (const char* name : {"A.MID", "B.MID", "C.MID"}) rig.writeFile(name, testing::NotesSong(2));
    rig.script().key("enter").quitAfter(Guard);
    EXPECT_EQ(rig.run(), c.status) << c.what;
    EXPECT_EQ(rig.progress().names(), c.played) << c.what;
    EXPECT_FALSE(rig.script().guardFired()) << c.what;
    if (c.status == status::Ok) {
      // B.MID and C.MID name no device, so the one from A.MID's line must still be set after the
      // last entry.
      EXPECT_EQ(rig.player().view().list.Device, 1) << c.what;
    }
  }
}

TEST(Playback, AListLongerThanTheExitListPlaysToItsEnd) {
  // Every /D opens the device again; the exit hook that closes it is registered once.
  std::string list;
  // With /D on each line the device is opened 40 times. A hook registered at each opening would
  // fill the exit list before the last entry.
  for (int i = 0; i < 40; ++i) list += "S.MID /D0\n";
  PlayerRig rig("@LIST.RSP");
  rig.writeFile("LIST.RSP", list);
  rig.writeFile("S.MID", testing::NotesSong(1));
  rig.script().key("enter").quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  EXPECT_EQ(rig.progress().starts.size(), 40u);
}

TEST(Playback, RefusedSongsEndTheRunWithTheirStatus) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int16_t status;
  };
  song_builder::Smf formatTwo(2, 96);
  testing::AddNotes(formatTwo.addTrack(), 1).endOfTrack();
  song_builder::Smf empty(0, 96);
  // The end of the track at tick 0 is the song's only event, so it loads but is over before
  // anything can play.
  empty.addTrack().endOfTrack();
  const Case cases[] = {
      {"not a song", {'H', 'E', 'L', 'L', 'O'}, -4},
      {"format 2", formatTwo.bytes(), -1},
      {"over at its first tick", empty.bytes(), status::SongAlreadyEnded},
  };
  for (const Case& c : cases) {
    ProgramRun run("SONG.MID /D0");
    run.writeFile("SONG.MID", c.file);
    run.script().key("enter").quitAfter(Guard);
    // A status may be negative, so the expected exit code goes through ExitCode, while the message
    // is built from the status itself.
    EXPECT_EQ(run.run(), ExitCode(c.status)) << c.what;
    EXPECT_EQ(run.output(), ExitMessage(c.status, "SONG.MID")) << c.what;
  }
}

// A list of several entries goes on past the songs it cannot play, in the window as in a render:
// the player's own loop skips them, tells the host of each, and ends with the first one's status.
TEST(Playback, AListPlaysOnPastTheSongsItCannotPlay) {
  using platform::program::RunStatus;
  using platform::program::StatusSource;
  struct Case {
    const char* what;
    std::string tail;
    std::string list;
    bool altXAfterASecond;
    int16_t status;  // the run's
    std::vector<std::string> played;
    std::vector<std::string> skipped;
    // Stays 0 when the run ends for a reason of its own, as in the last row, where NOPE.MID was
    // skipped but the bad line decides the status.
    uint16_t skippedAtTheEnd;  // as the run status counts them
  };
  // In the first row two songs fail for different reasons, a missing file and a text file, and the
  // status must be that of the first. In the second row TEXT.MID is tried again in the second
  // pass, so it is told and counted twice.
  const Case cases[] = {
      {"the first and a middle entry",
       "@LIST.RSP",
       "NOPE.MID /D0\nA.MID /D0\nTEXT.MID /D0\nB.MID /D0\n",
       false,
       platform::dos_error::FileNotFound,
       {"A.MID", "B.MID"},
       {"NOPE.MID", "TEXT.MID"},
       2},
      {"the last entry, and the list repeated: skipped in each pass",
       "@LIST.RSP /R2",
       "A.MID /D0\nTEXT.MID /D0\n",
       false,
       platform::program::load_status::NotMusic,
       {"A.MID", "A.MID"},
       {"TEXT.MID", "TEXT.MID"},
       2},
      {"Alt-X after a skip: the skipped entry's status all the same",
       "@LIST.RSP",
       "TEXT.MID /D0\nA.MID /D0\nB.MID /D0\n",
       true,
       platform::program::load_status::NotMusic,
       {"A.MID"},
       {"TEXT.MID"},
       1},
      {"a line that cannot open its device still ends the run",
       "@LIST.RSP",
       "NOPE.MID /D0\nA.MID /D0\nB.MID /D7\nA.MID /D0\n",
       false,
       status::BadLine,
       {"A.MID"},
       {"NOPE.MID"},
       0},
  };
  for (const Case& c : cases) {
    PlayerRig rig(c.tail);
    rig.writeFile("LIST.RSP", c.list);
    rig.writeFile("A.MID", testing::NotesSong(2));
    rig.writeFile("B.MID", testing::NotesSong(2));
    rig.writeFile("TEXT.MID", "not a song at all");
    std::vector<RunStatus> told;
    // Set before run(), so that a skip of the very first entry is heard too.
    rig.machine().setSkipListener([&told](const RunStatus& skipped) { told.push_back(skipped); });
    rig.script().key("enter");
    if (c.altXAfterASecond) rig.script().wait(1).key("alt-x");
    rig.script().quitAfter(Guard);
    EXPECT_EQ(rig.run(), c.status) << c.what;
    EXPECT_FALSE(rig.script().guardFired()) << c.what;
    EXPECT_EQ(rig.progress().names(), c.played) << c.what;
    std::vector<std::string> skipped;
    for (const RunStatus& each : told) {
      skipped.push_back(each.fileName);
      // Only a file that cannot be read or a song that cannot be loaded is skipped.
      EXPECT_TRUE(each.source == StatusSource::FileRead || each.source == StatusSource::SongLoad)
          << c.what;
    }
    EXPECT_EQ(skipped, c.skipped) << c.what;
    const std::optional<RunStatus>& end = rig.machine().hostPort().runStatus();
    // A run that left no status would make the dereference below invalid.
    ASSERT_TRUE(end.has_value()) << c.what;
    EXPECT_EQ(end->skippedEntries, c.skippedAtTheEnd) << c.what;
    // Also keeps front() away from an empty list of skips.
    if (c.skippedAtTheEnd > 0) {
      // The first skipped entry's status and figures, as the host was told them.
      RunStatus first = told.front();
      // The status told at the first skip cannot know how many more will follow, so the final
      // count is put in before the whole records are compared.
      first.skippedEntries = c.skippedAtTheEnd;
      EXPECT_EQ(*end, first) << c.what;
    }
  }
}

// Escape gives up the list's only entry, so the first pass ends without a song. That must not end
// the run, as it does for a single file, and the second pass starts without a further key.
TEST(Playback, EscapeBeforeEnterOnARepeatedListOfOneSkipsNothing) {
  // Nothing was played in the first pass, and nothing skipped: the second pass plays.
  PlayerRig rig("@LIST.RSP /R2");
  rig.writeFile("LIST.RSP", "A.MID /D0\n");
  rig.writeFile("A.MID", testing::NotesSong(2));
  rig.script().key("esc").quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  EXPECT_EQ(rig.progress().names(), std::vector<std::string>{"A.MID"});
}

TEST(Playback, AListEndsWithTheFirstSkippedSongNamedWithoutTheUsageText) {
  ProgramRun run("@LIST.RSP");
  // Two entries fail, and the exit code and the message both belong to TEXT.MID, the earlier one,
  // although NOPE.MID is the last thing the run tried.
  run.writeFile("LIST.RSP", "A.MID /D0\nTEXT.MID /D0\nNOPE.MID /D0\n");
  run.writeFile("A.MID", testing::NotesSong(2));
  run.writeFile("TEXT.MID", "not a song at all");
  run.script().key("enter").quitAfter(Guard);
  EXPECT_EQ(run.run(), ExitCode(platform::program::load_status::NotMusic));
  EXPECT_EQ(run.output(), "PLOVEN:-4 \nCould be a file problem with TEXT.MID\n");
}

}  // namespace
}  // namespace player
