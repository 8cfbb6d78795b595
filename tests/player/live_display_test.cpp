// The live display while songs play: time, names, device, map, tempo, tracks, format, loop and
// repeat boxes, and the needle meters; and nothing drawn while nothing plays.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "platform/hardware/rgb_frame.h"
#include "platform/machine_config.h"
#include "tests/support/bank_files.h"

namespace player {
namespace {

using testing::PlayerRig;
using testing::RunOptions;

// Plays small built songs, or starts the player without playing, and compares what the panel shows
// with text worked out from the song and the command line. Scripts are queued first and run()
// carries them out; actions copy the screen or player state in mid-run, and the checks follow once
// the run has ended. SixteenTrackSong, NameRow, NameX, NameY and PatchName give the expected name
// rows, and PanelWhilePlaying covers the common case of one look at a playing song. Guard is the
// limit passed to quitAfter for runs that do not end on their own.
constexpr double Guard = 120;
// Stands in front of the remaining time. Elapsed time has a space in that place, so the first
// character tells the two modes apart.
constexpr char TimePrefix = static_cast<char>(250);

// Sixteen tracks: track k gives channel k the program 7 * k, and track 0 plays twenty quarters.
std::vector<uint8_t> SixteenTrackSong() {
  song_builder::Smf smf(1, 96);
  for (uint8_t k = 0; k < 16; ++k) {
    // Steps of 7 give each channel a different program, up to 7 * 15 = 105, which stays within the
    // 0 to 127 of MIDI. A name drawn in the wrong row therefore belongs to another program.
    song_builder::Track& track = smf.addTrack().programChange(0, k, static_cast<uint8_t>(7 * k));
    if (k == 0) testing::AddNotes(track, 20);
    track.endOfTrack();
  }
  return smf.bytes();
}

// Pads to the 20 characters of a name row, so a comparison also finds remains of a longer name to
// the right of the text. Anything past 20 characters is cut.
std::string NameRow(std::string text) {
  text.resize(20, ' ');
  return text;
}

// The names stand in two columns of eight, channels 0 to 7 on the left and 8 to 15 on the right.
// Channel 9 is at x 244 and y 42 + 21 * 1 = 63.
int16_t NameX(int channel) {
  return static_cast<int16_t>(channel < 8 ? 39 : 244);
}
int16_t NameY(int channel) {
  return static_cast<int16_t>(42 + 21 * (channel % 8));
}

// Reads the name from the patch table in the machine's memory, so the screen is compared with what
// the player has loaded. Call it after the run, while the rig is still alive. Names are 20 bytes
// long and start 32 bytes into the table, one record apart; the offset is narrowed to 16 bits and
// must stay below 65536.
std::string PatchName(PlayerRig& rig, int program) {
  const Player& player = rig.player();
  std::string name(20, '\0');
  for (int i = 0; i < 20; ++i) {
    name[static_cast<size_t>(i)] = static_cast<char>(rig.machine().memory().read8(
        player.view().list.PatchTable +
        static_cast<uint16_t>(32 + program * player.view().list.PatchRecordSize + i)));
  }
  return name;
}

// The panel `seconds` after Enter, and the run's exit code: the run ends with Alt-X then.
struct LookedAt {
  int status;
  platform::RgbFrame frame;
};
// Adds to the rig's script and runs it, so files must be written before the call. The action fills
// the local frame by reference, which holds because run() returns before the function does. Alt-X
// comes right after the look, so a long song is not played to its end.
LookedAt PanelWhilePlaying(PlayerRig& rig, double seconds) {
  platform::RgbFrame frame;
  rig.script()
      .key("enter")
      .wait(seconds)
      .action([&](platform::Machine&) { frame = rig.screen(); })
      .key("alt-x")
      .quitAfter(Guard);
  const int status = rig.run();
  return {status, std::move(frame)};
}

TEST(LiveDisplay, WhileASongPlaysOnAVgaAndAnEga) {
  // The same coordinates serve both adapters: the lowest name row starts at y 42 + 21 * 7 = 189,
  // well inside the 350 rows of the EGA.
  for (platform::AdapterKind adapter : {platform::AdapterKind::Vga, platform::AdapterKind::Ega}) {
    RunOptions options;
    options.adapter = adapter;
    PlayerRig rig("SONG.MID /D0 /MGM", options);
    rig.writeFile("SONG.MID", SixteenTrackSong());
    // At 120 BPM a quarter lasts half a second, so 3.2 s is 6.4 quarters into the song.
    const platform::RgbFrame frame = PanelWhilePlaying(rig, 3.2).frame;
    SCOPED_TRACE(frame.height);
    EXPECT_TRUE(testing::ShowsText(frame, "ADLIB/M", 447, 43, 0));
    EXPECT_TRUE(testing::ShowsText(frame, "GM-L1 MAP    ", 512, 43, 0));
    EXPECT_TRUE(testing::ShowsText(frame, "120 BPM", 447, 83));
    EXPECT_TRUE(testing::ShowsText(frame, "16 Tks", 512, 83));
    EXPECT_TRUE(testing::ShowsText(frame, "TYPE-1", 572, 83));
    // The song is 1914 ticks; at 3.2 s the next event is at 672: 12 quarters, 6 seconds, remain.
    EXPECT_TRUE(testing::ShowsText(frame, std::string(1, TimePrefix) + "00:06", 450, 123));
    EXPECT_TRUE(testing::ShowsText(frame, "LOOP 1", 512, 123));
    EXPECT_TRUE(testing::ShowsText(frame, "RPT 00", 572, 123));
    for (int channel = 0; channel < 16; ++channel) {
      EXPECT_TRUE(
          testing::ShowsText(frame, PatchName(rig, 7 * channel), NameX(channel), NameY(channel)))
          << "channel " << channel;
    }
  }
}

TEST(LiveDisplay, RemainingTimeCountsDownAndTheTimeStripSwitchesToElapsed) {
  PlayerRig rig("SONG.MID /D0");
  rig.writeFile("SONG.MID", testing::NotesSong(20));
  std::vector<platform::RgbFrame> frames;
  const auto shot = [&](platform::Machine&) { frames.push_back(rig.screen()); };
  rig.script()
      .key("enter")
      .wait(3.2)
      .action(shot)
      .click(470, 147)  // the time strip
      .wait(2)
      .action(shot)
      .wait(3)
      .action(shot)
      .quitAfter(Guard);
  rig.run();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_TRUE(testing::ShowsText(frames[0], std::string(1, TimePrefix) + "00:06", 450, 123));
  EXPECT_TRUE(testing::ShowsText(frames[1], " 00:05", 450, 123)) << "next event 1050: 10 quarters";
  EXPECT_TRUE(testing::ShowsText(frames[2], " 00:08", 450, 123)) << "next event 1626: 16 quarters";
  // The mode outlasts the song: no Alt-X is sent, and the flag is read after the run.
  EXPECT_TRUE(rig.player().view().input.TimeMode);
}

TEST(LiveDisplay, TimeAndTempoAreRightAtEveryDivision) {
  // From one tick per quarter, where a tick lasts half a second, to 19200, where the song is 20 *
  // 19200 = 384000 ticks long and its position no longer fits 16 bits.
  for (const uint16_t division : {uint16_t{1}, uint16_t{960}, uint16_t{19200}}) {
    SCOPED_TRACE(division);
    // Twenty quarters at 120 BPM: ten seconds.
    song_builder::Smf smf(0, division);
    song_builder::Track& track = smf.addTrack();
    for (int quarter = 0; quarter < 20; ++quarter) {
      // The note-off falls on the same tick as the next note-on, so the song is exactly twenty
      // quarters long, whatever the division.
      track.noteOn(0, 0, 60, 100).noteOff(division, 0, 60);
    }
    track.endOfTrack();
    PlayerRig rig("SONG.MID /D0");
    rig.writeFile("SONG.MID", smf.bytes());
    const platform::RgbFrame frame = PanelWhilePlaying(rig, 3.2).frame;
    EXPECT_TRUE(testing::ShowsText(frame, "120 BPM", 447, 83));
    // At 3.2 s the next event is the seventh quarter's: 13 quarters, 6.5 seconds, remain.
    EXPECT_TRUE(testing::ShowsText(frame, std::string(1, TimePrefix) + "00:06", 450, 123));
  }
}

TEST(LiveDisplay, TempoTracksAndFormat) {
  struct Case {
    // Microseconds per quarter, as in a MIDI tempo event: 60000000 / 600000 gives 100 BPM.
    uint32_t tempo;
    std::string bpm;
    uint16_t format;
    int tracks;
    // The number has three places, padded with spaces on the left. A count of 1000 keeps its last
    // three digits and shows as "000Tks"; one track alone has the singular "Trk".
    std::string trackText;
  };
  const Case cases[] = {
      {500000, "120 BPM", 0, 1, " 1 Trk"},   {600000, "100 BPM", 1, 2, " 2 Tks"},
      {1000000, " 60 BPM", 1, 16, "16 Tks"}, {1000000, " 60 BPM", 1, 17, "17 Tks"},
      {500000, "120 BPM", 1, 380, "380Tks"}, {500000, "120 BPM", 1, 1000, "000Tks"},
  };
  for (const Case& c : cases) {
    song_builder::Smf smf(c.format, 96);
    // The tempo and the notes are in the first track and the others are empty, so adding tracks
    // changes the count without changing the music. Even the shortest song lasts about 6 s, so it
    // is still playing at the look after 1 s.
    testing::AddNotes(smf.addTrack().tempo(0, c.tempo), 12).endOfTrack();
    for (int track = 1; track < c.tracks; ++track) smf.addTrack().endOfTrack();
    PlayerRig rig("SONG.MID /D0");
    rig.writeFile("SONG.MID", smf.bytes());
    const platform::RgbFrame frame = PanelWhilePlaying(rig, 1).frame;
    EXPECT_TRUE(testing::ShowsText(frame, c.bpm, 447, 83)) << c.bpm;
    EXPECT_TRUE(testing::ShowsText(frame, c.trackText, 512, 83)) << c.trackText;
    EXPECT_TRUE(testing::ShowsText(frame, "TYPE-" + std::to_string(c.format), 572, 83));
  }
}

TEST(LiveDisplay, PercussionNamesAndTheMappedChannel) {
  struct Case {
    const char* tail;
    std::vector<std::pair<int, std::string>> rows;  // channel and the text its row shows
    std::string map;
  };
  // With /D1 the percussive channels show drum names in place of instruments. On channel 9 the /P9
  // label takes the place of "TOP-CYMBAL", which the case without /P9 shows. Without a map option
  // both the map box and the rows read "PIANO".
  const Case cases[] = {
      {"SONG.MID /D1 /MGM /P9",
       {{6, "BASS DRUM"},
        {7, "SNARE DRUM"},
        {8, "TOM-TOM"},
        {9, "PERCUSSION-MAPPED"},
        {10, "HI-HAT"},
        {11, ""}},
       "GM-L1 MAP/P9 "},
      {"SONG.MID /D1 /MMT", {{9, "TOP-CYMBAL"}}, "MT-32 MAP    "},
      {"SONG.MID /D0 /MGM /P9", {{9, "PERCUSSION-MAPPED"}}, "GM-L1 MAP/P9 "},
      {"SONG.MID /D0 /P9", {{0, "PIANO"}, {9, "PIANO"}}, "PIANO        "},
  };
  for (const Case& c : cases) {
    PlayerRig rig(c.tail);
    rig.writeFile("SONG.MID", SixteenTrackSong());
    const platform::RgbFrame frame = PanelWhilePlaying(rig, 1).frame;
    for (const auto& [channel, text] : c.rows) {
      EXPECT_TRUE(testing::ShowsText(frame, NameRow(text), NameX(channel), NameY(channel)))
          << c.tail << " channel " << channel;
    }
    EXPECT_TRUE(testing::ShowsText(frame, c.map, 512, 43, 0)) << c.tail;
    // Channel 0 has program 0, so its row must hold the table's first name. A negative PatchMap
    // skips the comparison, as the "PIANO" case lists its rows itself.
    if (rig.player().view().list.PatchMap >= 0) {
      EXPECT_TRUE(testing::ShowsText(frame, PatchName(rig, 0), NameX(0), NameY(0)))
          << c.tail << ": a percussion channel of 0 never marks row 0";
    }
  }
}

TEST(LiveDisplay, TheSharedDevicesNameEveryChannelByItsInstrumentAndKeepTheDrumLabel) {
  // As the sixteen-track song, and at two seconds the percussion channel is given a program.
  song_builder::Smf smf(1, 96);
  for (uint8_t k = 0; k < 16; ++k) {
    song_builder::Track& track = smf.addTrack().programChange(0, k, static_cast<uint8_t>(7 * k));
    if (k == 0) testing::AddNotes(track, 20);
    // Four quarters at 120 BPM are two seconds, and the look comes at 3.2 s. The row has thus had
    // a program change to react to, and must still show the percussion label and not the name of
    // program 25.
    if (k == 9) track.programChange(4 * 96, k, 25);
    track.endOfTrack();
  }
  struct Case {
    const char* tail;
    const char* device;
  };
  for (const Case& c :
       {Case{"SONG.MID /D2 /MGM /P9", "ADLGM/M"}, Case{"SONG.MID /D3 /MGM /P9", "ADLGM/P"}}) {
    PlayerRig rig(c.tail);
    rig.writeFile("SONG.MID", smf.bytes());
    const LookedAt looked = PanelWhilePlaying(rig, 3.2);
    // Stops here if the run failed, since the frame would then say nothing about the labels.
    ASSERT_EQ(looked.status, 0) << c.tail;
    const platform::RgbFrame& frame = looked.frame;
    EXPECT_TRUE(testing::ShowsText(frame, c.device, 447, 43, 0)) << c.tail;
    for (int channel = 0; channel < 16; ++channel) {
      const std::string row =
          channel == 9 ? NameRow("PERCUSSION-MAPPED") : PatchName(rig, 7 * channel);
      EXPECT_TRUE(testing::ShowsText(frame, row, NameX(channel), NameY(channel)))
          << c.tail << " channel " << channel;
    }
  }
}

TEST(LiveDisplay, TheNeedleJumpsToTheAdjustedLevelAndFallsByFourPerMovingPass) {
  // Channel 0 sounds velocity 100 for a quarter; channel 1 keeps the song position moving.
  song_builder::Smf smf(0, 96);
  song_builder::Track& track = smf.addTrack().noteOn(0, 0, 60, 100);
  // An event every 8 ticks, about 42 ms, keeps the position moving up to tick 800, some 4.2 s. The
  // needle falls on passes where the position has moved, so without these notes it could stay up
  // after channel 0 goes silent.
  for (int tick = 8; tick <= 800; tick += 8) {
    if (tick == 96) {
      // The note-off takes the 8 ticks of delta time, and the note-on follows with none, so
      // channel 1 keeps its even spacing.
      track.noteOff(8, 0, 60).noteOn(0, 1, 70, 1);
    } else {
      track.noteOn(8, 1, 70, 1);
    }
  }
  track.endOfTrack();
  PlayerRig rig("SONG.MID /D0");
  rig.writeFile("SONG.MID", smf.bytes());
  std::vector<int> levels;
  std::vector<uint32_t> tipColours;
  const auto sample = [&](platform::Machine&) {
    levels.push_back(rig.player().view().display.MeterLevel[0]);
    // The needle is drawn by XOR. On the light grey face, colour 7, its tip gives 7 XOR 7 = 0, and
    // the face colour comes back once the needle has left this pixel.
    tipColours.push_back(rig.screen().pixel(10 + 5 + 20, 355 + 15 - 8));  // the tip at level 84
  };
  testing::Script& script = rig.script();
  // Each click on the volume-down zone takes off 8, so velocity 100 is shown as 100 - 16 = 84.
  script.wait(0.2).click(20, 333).wait(0.2).click(20, 333);  // volume -16 on channel 0
  script.wait(0.2).key("enter").wait(0.25).action(sample);
  // The note ends half a second after Enter. The samples run from 0.25 s to 1.05 s in steps of 0.1
  // s and so cover both the held level and the fall; the last, at about 3 s, is still within the
  // song.
  for (int i = 0; i < 8; ++i) script.wait(0.1).action(sample);
  script.wait(2).action(sample).key("alt-x").quitAfter(Guard);
  rig.run();
  ASSERT_EQ(levels.size(), 10u);
  EXPECT_EQ(levels[0], 84);
  EXPECT_EQ(tipColours[0], testing::PaletteColour(0)) << "light grey XOR light grey";
  for (size_t i = 1; i < levels.size(); ++i) {
    EXPECT_LE(levels[i], levels[i - 1]);
    // A sample may come after several passes, so the drop is checked as a multiple of 4. From 84
    // the needle takes 21 steps to reach exactly 0.
    EXPECT_EQ((84 - levels[i]) % 4, 0) << "falls by 4";
  }
  // Sample 4 is taken at about 0.65 s, after the note-off, so the fall must have begun.
  EXPECT_LT(levels[4], 84);
  EXPECT_EQ(levels.back(), 0);
  EXPECT_EQ(tipColours.back(), testing::PaletteColour(7)) << "the needle is back at rest";
}

TEST(LiveDisplay, NothingIsRedrawnWhilePausedOrBeforeASongStarts) {
  PlayerRig rig("SONG.MID /D0");
  rig.writeFile("SONG.MID", testing::NotesSong(40));
  std::vector<platform::RgbFrame> frames;
  const auto shot = [&](platform::Machine&) { frames.push_back(rig.screen()); };
  rig.script()
      .wait(0.1)
      .action(shot)
      .wait(3)
      .action(shot)
      .key("enter")
      .wait(2)
      .key("space")
      .wait(0.5)
      .action(shot)
      .wait(3)
      .action(shot)
      .key("alt-x")
      .quitAfter(Guard);
  rig.run();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_TRUE(testing::SameArea(frames[0], frames[1], 0, 0, 640, 480)) << "before Enter";
  EXPECT_TRUE(testing::SameArea(frames[2], frames[3], 0, 0, 640, 480)) << "paused";
  // Shows that the song did change the panel; without this, the two equal pairs could come from a
  // display that is never drawn.
  EXPECT_FALSE(testing::SameArea(frames[1], frames[2], 0, 0, 640, 480));
}

TEST(LiveDisplay, LoopAndRepeatTexts) {
  struct Case {
    const char* tail;
    std::string loop;
    std::string repeat;
  };
  // For a single song /R sets the loop box, and for a list it sets the repeat box while the loop
  // box stays at 1. The value 0 has a text of its own in each, "LOOP >" and "REPEAT".
  const Case cases[] = {
      {"SONG.MID /D0 /R0", "LOOP >", "RPT 00"},
      {"SONG.MID /D0 /R9", "LOOP 9", "RPT 00"},
      {"@LIST.RSP /R0", "LOOP 1", "REPEAT"},
      {"@LIST.RSP /R5", "LOOP 1", "RPT 05"},
  };
  for (const Case& c : cases) {
    PlayerRig rig(c.tail);
    rig.writeFile("LIST.RSP", "SONG.MID /D0\n");
    platform::RgbFrame frame;
    // The boxes are filled in before Enter, so no song is played here and SONG.MID is not written.
    rig.script().wait(0.2).action([&](platform::Machine&) { frame = rig.screen(); }).key("alt-x");
    rig.run();
    EXPECT_TRUE(testing::ShowsText(frame, c.loop, 512, 123)) << c.tail;
    EXPECT_TRUE(testing::ShowsText(frame, c.repeat, 572, 123)) << c.tail;
  }
}

// A bank whose melodic program p is named "Bank<tag> p".
std::vector<uint8_t> NamedBank(const std::string& tag) {
  // The tag sets two banks apart for the same program: program 7 is "BankA 7" in one and "BankB 7"
  // in the other.
  std::map<size_t, test_support::Op2InstrumentFields> instruments;
  for (size_t program = 0; program < 128; ++program) {
    instruments[program].name = "Bank" + tag + " " + std::to_string(program);
  }
  return test_support::op2File(instruments);
}

TEST(LiveDisplay, TheMapBoxAndTheNamesShowTheBank) {
  struct Case {
    const char* tail;
    std::string map;
  };
  // The box holds 13 characters. "ONE.OP2/P9" fits with three spaces after it, but "LONGNAME.OP2"
  // with "/P9" would need 15, so the suffix is left out and one space remains.
  const Case cases[] = {
      {"SONG.MID /D0 /BONE.OP2", "ONE.OP2      "},
      {"SONG.MID /D2 /BONE.OP2 /P9", "ONE.OP2/P9   "},
      {"SONG.MID /D3 /BLONGNAME.OP2 /P9", "LONGNAME.OP2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    PlayerRig rig(c.tail);
    rig.writeFile("SONG.MID", SixteenTrackSong());
    rig.writeFile("ONE.OP2", NamedBank("A"));
    rig.writeFile("LONGNAME.OP2", NamedBank("A"));
    const platform::RgbFrame frame = PanelWhilePlaying(rig, 1).frame;
    EXPECT_TRUE(testing::ShowsText(frame, c.map, 512, 43, 0));
    // These channels have programs 0, 7 and 35, named by the bank file and not by a built-in map.
    for (int channel : {0, 1, 5}) {
      EXPECT_TRUE(testing::ShowsText(frame, NameRow("BankA " + std::to_string(7 * channel)),
                                     NameX(channel), NameY(channel)))
          << "channel " << channel;
    }
  }
}

TEST(LiveDisplay, EachEntryOfAListShowsItsOwnBank) {
  PlayerRig rig("@LIST.RSP");
  rig.writeFile("SONG.MID", SixteenTrackSong());
  rig.writeFile("ONE.OP2", NamedBank("A"));
  rig.writeFile("TWO.OP2", NamedBank("B"));
  rig.writeFile("LIST.RSP", std::string_view("SONG.MID /D2 /BONE.OP2\nSONG.MID /D2 /BTWO.OP2\n"));
  std::vector<platform::RgbFrame> frames;
  const auto shot = [&](platform::Machine&) { frames.push_back(rig.screen()); };
  // Esc ends the first entry, and the second starts without another Enter. Both play the same song
  // on the same device, so a difference in the map box or in the name on channel 1 comes from the
  // bank.
  rig.script().key("enter").wait(1).action(shot).key("esc").wait(1).action(shot).key("alt-x");
  rig.script().quitAfter(Guard);
  rig.run();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(testing::ShowsText(frames[0], "ONE.OP2      ", 512, 43, 0));
  EXPECT_TRUE(testing::ShowsText(frames[0], NameRow("BankA 7"), NameX(1), NameY(1)));
  EXPECT_TRUE(testing::ShowsText(frames[1], "TWO.OP2      ", 512, 43, 0));
  EXPECT_TRUE(testing::ShowsText(frames[1], NameRow("BankB 7"), NameX(1), NameY(1)));
}

}  // namespace
}  // namespace player
