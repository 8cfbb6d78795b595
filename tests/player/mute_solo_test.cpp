// Mute and solo: a click on a channel's label or meter mutes it, a right-click solos it; either
// again takes it back. They act on the channel's volume offset, so the card's voices of a silenced
// channel sit at full attenuation and come back at the level of the channel's slider.

#include <gtest/gtest.h>

#include <array>

#include "harness.h"
#include "tests/support/register_log.h"

namespace player {
namespace {

using testing::PlayerRig;

constexpr double Guard = 60;
constexpr uint8_t Silent = 0x3F;
// The carrier (operator 2) of each melodic voice: its total level is what the channel's volume
// offset scales.
constexpr std::array<uint8_t, 9> CarrierOffset = {0x03, 0x04, 0x05, 0x0B, 0x0C,
                                                  0x0D, 0x13, 0x14, 0x15};

// Three notes held for twenty seconds, on channels 0, 1 and 2.
std::vector<uint8_t> HeldChordSong() {
  song_builder::Smf smf(0, 96);
  smf.addTrack()
      .noteOn(0, 0, 60, 100)
      .noteOn(10, 1, 64, 100)
      .noteOn(10, 2, 67, 100)
      .noteOff(96 * 40, 0, 60)
      .noteOff(0, 1, 64)
      .noteOff(0, 2, 67)
      .endOfTrack();
  return smf.bytes();
}

// The carriers' total levels of the keyed voices, by voice, replayed from the card's writes.
struct CardLevels {
  std::array<int, 9> carrier{};  // -1: the voice is not keyed
  int keyedAtSilence() const {
    int count = 0;
    for (int level : carrier) count += level == Silent ? 1 : 0;
    return count;
  }
};
CardLevels LevelsOf(const test_support::RegisterLog& log) {
  std::array<uint8_t, 256> registers{};
  for (const platform::OplWrite& write : log.writes()) registers[write.reg] = write.value;
  CardLevels levels;
  for (size_t voice = 0; voice < CarrierOffset.size(); ++voice) {
    const bool keyed = (registers[0xB0 + voice] & 0x20) != 0;
    levels.carrier[voice] = keyed ? registers[0x40 + CarrierOffset[voice]] & 0x3F : -1;
  }
  return levels;
}

TEST(MuteAndSolo, SilenceTheChannelsVoicesAndGiveBackTheSlidersLevel) {
  // Device 0 gives channel n voice n; device 2 chooses the voices, so only the count of silent
  // ones is known.
  for (const char* tail : {"SONG.MID /D0", "SONG.MID /D2"}) {
    SCOPED_TRACE(tail);
    const bool voicePerChannel = std::string(tail).ends_with("/D0");
    PlayerRig rig(tail);
    rig.writeFile("SONG.MID", HeldChordSong());
    test_support::RegisterLog cardLog(*rig.machine().adlibCard());
    std::vector<CardLevels> seen;
    std::vector<std::array<int16_t, 16>> offsets;
    const auto look = [&](platform::Machine&) {
      seen.push_back(LevelsOf(cardLog));
      offsets.push_back(rig.midi().info().channelVolume);
    };
    const ZoneRecord volumeDown1 = SliderButton(VolumeSliders, 1, true);
    const ZoneRecord label1 = ChannelLabel(1);
    const ZoneRecord meter2 = MeterBox(2);
    auto& script = rig.script();
    script.key("enter").wait(0.5);
    // Channel 1's slider two steps down: -16.
    script.click(volumeDown1.x + 4, volumeDown1.y + 4).wait(0.2);
    script.click(volumeDown1.x + 4, volumeDown1.y + 4).wait(0.2).action(look);  // 0: before
    script.click(label1.x + 4, label1.y + 4).wait(0.2).action(look);            // 1: 1 muted
    script.click(meter2.x + 30, meter2.y + 30, 2).wait(0.2).action(look);       // 2: 2 soloed
    script.click(volumeDown1.x + 4, volumeDown1.y + 4).wait(0.2).action(look);  // 3: slider moved
    script.click(meter2.x + 30, meter2.y + 30, 2).wait(0.2).action(look);       // 4: solo ended
    script.key("space").wait(0.2).key("space").wait(0.2).action(look);  // 5: paused, resumed
    script.click(label1.x + 4, label1.y + 4).wait(0.2).action(look);    // 6: 1 unmuted
    script.key("alt-x").wait(0.1).quitAfter(Guard);
    EXPECT_EQ(rig.run(), 0);
    ASSERT_EQ(seen.size(), 7u);

    const CardLevels& before = seen[0];
    EXPECT_EQ(before.keyedAtSilence(), 0);
    EXPECT_EQ(seen[1].keyedAtSilence(), 1) << "channel 1 muted";
    EXPECT_EQ(seen[2].keyedAtSilence(), 2) << "channel 2 soloed: 0 and 1 silent";
    EXPECT_EQ(seen[3].keyedAtSilence(), 2) << "a step of a silenced slider stays silent";
    EXPECT_EQ(seen[4].keyedAtSilence(), 1) << "the solo's end: channel 1 is still muted";
    EXPECT_EQ(seen[5].keyedAtSilence(), 1) << "the resume keeps the mute";
    EXPECT_EQ(seen[6].keyedAtSilence(), 0);
    if (voicePerChannel) {
      EXPECT_NE(before.carrier[1], before.carrier[0]) << "the slider at -16 is heard";
      EXPECT_EQ(seen[1].carrier[1], Silent);
      EXPECT_EQ(seen[1].carrier[0], before.carrier[0]);
      EXPECT_EQ(seen[2].carrier[0], Silent);
      EXPECT_EQ(seen[2].carrier[2], before.carrier[2]);
      EXPECT_EQ(seen[4].carrier[0], before.carrier[0]);
      EXPECT_EQ(seen[4].carrier[2], before.carrier[2]);
      EXPECT_GT(seen[6].carrier[1], before.carrier[1]) << "-24 is quieter than -16";
      EXPECT_LT(seen[6].carrier[1], Silent);
    }
    // Back at the level of the slider, which moved to -24 while its channel was silent.
    EXPECT_EQ(offsets[6][1], -24);
    for (size_t step = 1; step < 6; ++step) EXPECT_EQ(offsets[step][1], -128) << step;
    EXPECT_EQ(offsets[2][0], -128);
    EXPECT_EQ(offsets[4][0], 0);
    EXPECT_EQ(rig.player().view().playback.ChannelVolume[1], -24);
  }
}

TEST(MuteAndSolo, AMutedChannelStaysSilentThroughTheFade) {
  PlayerRig rig("SONG.MID /D0");
  rig.writeFile("SONG.MID", HeldChordSong());
  test_support::RegisterLog cardLog(*rig.machine().adlibCard());
  const ZoneRecord label1 = ChannelLabel(1);
  size_t fadeStart = 0;
  rig.script().key("enter").wait(0.5).click(label1.x + 4, label1.y + 4).wait(0.2);
  rig.script().action([&](platform::Machine&) { fadeStart = cardLog.writes().size(); });
  rig.script().key("alt-x").quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  // Voice 1's carrier is at 0x44; the fade writes every other voice's levels again and again.
  size_t writesOfVoice1 = 0;
  for (size_t i = fadeStart; i < cardLog.writes().size(); ++i) {
    const platform::OplWrite& write = cardLog.writes()[i];
    if (write.reg != 0x44) continue;
    ++writesOfVoice1;
    EXPECT_EQ(write.value & 0x3F, Silent) << "write " << i;
  }
  EXPECT_GT(writesOfVoice1, 0u);
}

}  // namespace
}  // namespace player
