// Real songs played by ZOBRIK-MIDI through the driver on a machine whose clock runs, read back from
// the card's register log.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/played_song.h"
#include "tools/song_builder/song_builder.h"

namespace {

using test_support::PlayedSong;

// Opens `device` with the General MIDI map, plays `file` from the timer interrupt until it stops.
PlayedSong play(const std::string& file, uint16_t device, uint16_t percussionChannel) {
  // The checks below are EXPECTs because an ASSERT cannot be used in a function that returns a
  // value. After a failure the song is still returned and the caller's own checks run.
  PlayedSong played =
      test_support::playOnMachine(test_support::corpusFile(file), device, percussionChannel);
  EXPECT_EQ(played.openStatus, 0);
  EXPECT_NE(played.patchTable, 0u);
  EXPECT_EQ(played.playStatus, 0);
  EXPECT_TRUE(played.stopped) << file << " ended within ten minutes";
  EXPECT_EQ(played.info.stopped, 1);
  return played;
}

TEST(SongPlayback, EveryKeyOnOfAMidiSongHasItsPitchAndAMelodicVoice) {
  const PlayedSong song = play("mid/GRABBAG.MID", 1, 9);
  // Set at a voice's first F-number write and not cleared again, so it proves the order for the
  // first key-on of each voice.
  std::array<bool, 9> pitchWritten{};
  int keyOns = 0;
  int rhythmKeys = 0;
  bool rhythmOn = false;
  for (const platform::OplWrite& write : song.writes) {
    if (write.reg >= 0xA0 && write.reg <= 0xA8) pitchWritten[write.reg - 0xA0] = true;
    if (write.reg >= 0xB0 && write.reg <= 0xB8 && (write.value & 0x20) != 0) {
      const int voice = write.reg - 0xB0;
      ++keyOns;
      EXPECT_LE(voice, 5) << "voices 6 to 8 belong to the rhythm instruments";
      EXPECT_TRUE(pitchWritten[voice]) << "key-on of voice " << voice << " before its F-number";
      EXPECT_NE(write.value & 0x1F, 0) << "a key-on with block 0 and F-number 0";
    }
    if (write.reg == 0xBD) {
      // The open sequence clears the register before it switches the rhythm mode on.
      if (rhythmOn) {
        EXPECT_NE(write.value & 0x20, 0) << "the rhythm mode stays on";
      }
      // Set after the check above, so the writes before the first 0x20 pass and each later one
      // must keep the bit.
      rhythmOn = rhythmOn || (write.value & 0x20) != 0;
      // Counts writes that have any drum bit set, not single strokes.
      if ((write.value & 0x1F) != 0) ++rhythmKeys;
    }
    EXPECT_TRUE(write.reg <= 0xF5) << "no write above the chip's registers";
  }
  EXPECT_TRUE(rhythmOn);
  EXPECT_GT(keyOns, 100);
  EXPECT_GT(rhythmKeys, 10) << "channel 9 drums play the rhythm instruments";
}

TEST(SongPlayback, CmfInstrumentsReachTheVoicesAsTheFileGivesThem) {
  const PlayedSong song = play("cmf/SNDTRACK.CMF", 0, 0);
  std::array<uint8_t, 256> registers{};
  // Later writes replace earlier ones, so this ends as the card's state when the song stopped, to
  // be compared with the programs the channels ended on.
  for (const platform::OplWrite& write : song.writes) registers[write.reg] = write.value;

  // The file's words are stored low byte first: 0x28, 0x00 reads as 40.
  const auto word = [&](size_t at) { return song.image[at] | (song.image[at + 1] << 8); };
  // The header's word at 6 gives the start of the instruments, 16 bytes each. With a start of 40,
  // instrument 2 is at 40 + 32 = 72.
  const size_t instrumentOffset = word(6);
  constexpr std::array<uint8_t, 9> Modulator{0, 1, 2, 8, 9, 10, 16, 17, 18};
  int checked = 0;
  for (int voice = 0; voice < 9; ++voice) {
    const uint8_t program = song.info.channelProgram[voice];
    // 0xFF is taken as a channel without a program, which has no record to compare. The count
    // after the loop makes sure that not all were skipped.
    if (program == 0xFF) continue;
    const uint8_t* record = &song.image[instrumentOffset + 16u * program];
    const uint8_t op1 = Modulator[voice];
    const uint8_t op2 = static_cast<uint8_t>(op1 + 3);
    SCOPED_TRACE("voice " + std::to_string(voice) + ", instrument " + std::to_string(program));
    EXPECT_EQ(registers[0x20 + op1], record[0]);
    EXPECT_EQ(registers[0x20 + op2], record[1]);
    // The low six bits hold the total level, which depends on how loud the note is played and not
    // just on the record, so they are left out.
    EXPECT_EQ(registers[0x40 + op1] & 0xC0, record[2] & 0xC0) << "key scale level";
    EXPECT_EQ(registers[0x40 + op2] & 0xC0, record[3] & 0xC0) << "key scale level";
    EXPECT_EQ(registers[0x60 + op1], record[4]);
    EXPECT_EQ(registers[0x60 + op2], record[5]);
    EXPECT_EQ(registers[0x80 + op1], record[6]);
    EXPECT_EQ(registers[0x80 + op2], record[7]);
    EXPECT_EQ(registers[0xE0 + op1] & 3, record[8] & 3);
    EXPECT_EQ(registers[0xE0 + op2] & 3, record[9] & 3);
    // The low four bits hold the feedback and the connection.
    EXPECT_EQ(registers[0xC0 + voice] & 0x0F, record[10] & 0x0F);
    ++checked;
  }
  EXPECT_GT(checked, 0) << "the song changes programs";
}

TEST(SongPlayback, ALegatoLineSoundsFromItsFirstNoteOnToItsLastNoteOff) {
  // Each next note-on comes before the last note's note-off, in the same tick.
  song_builder::Smf smf(0, 96);
  smf.addTrack()
      .noteOn(0, 0, 60, 100)
      .noteOn(96, 0, 62, 100)
      .noteOff(0, 0, 60)
      .noteOn(96, 0, 64, 100)
      .noteOff(0, 0, 62)
      .noteOff(96, 0, 64)
      .endOfTrack();
  const PlayedSong song = test_support::playOnMachine(smf.bytes(), 0, 0);
  ASSERT_TRUE(song.stopped);
  std::vector<std::pair<uint64_t, bool>> keyChanges;
  std::vector<uint8_t> pitchesWhileKeyed;
  bool keyed = false;
  for (const platform::OplWrite& write : song.writes) {
    // The first note's F-number comes before the key-on and is not collected, so the list holds
    // the two changes made under the held key.
    if (write.reg == 0xA0 && keyed) pitchesWhileKeyed.push_back(write.value);
    // Passes over rewrites of 0xB0 that leave the key bit as it was, as a change of pitch under a
    // held key makes.
    if (write.reg != 0xB0 || ((write.value & 0x20) != 0) == keyed) continue;
    keyed = !keyed;
    keyChanges.emplace_back(write.clock, keyed);
  }
  // Also guards the two indexed reads below.
  ASSERT_EQ(keyChanges.size(), 2u) << "one key-on, one key-off";
  EXPECT_TRUE(keyChanges[0].second);
  // Three steps of 96 ticks at 6218 clocks a tick: 288 * 6218 = 1,790,784 clocks from key-on to
  // key-off.
  EXPECT_EQ(keyChanges[1].first - keyChanges[0].first, 3u * 96 * 6218) << "three quarters";
  EXPECT_EQ(pitchesWhileKeyed, (std::vector<uint8_t>{0x06, 0x65})) << "D and E glide in";
}

}  // namespace
