// Back and restart: a jump to a position starts the song again and skips to it silently, so that
// what plays from there on is what a run that went straight there plays, write for write, however
// far past it the song had gone.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "harness.h"
#include "tests/support/register_log.h"

namespace player {
namespace {

using testing::PlayerRig;

constexpr double Guard = 120;
constexpr double Listened = 6;  // seconds of writes compared after the jump

std::vector<uint8_t> CorpusFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(PLOVEN_CORPUS_DIR) / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Melodic notes with a note held from beat 2 to beat 14, a program change and a bend; at beat 8
// the file's own AdLib event switches the card to the percussive mode, and the bass drum and the
// snare play on channels 6 and 7.
std::vector<uint8_t> ModeSwitchSong() {
  song_builder::Smf smf(0, 96);
  song_builder::Track& track = smf.addTrack();
  track.programChange(0, 1, 48).noteOn(0, 0, 60, 100).noteOff(96, 0, 60);
  track.noteOn(96, 1, 55, 90);  // beat 2: held to beat 14
  for (int beat = 3; beat < 8; ++beat) track.noteOn(0, 0, 60 + beat, 100).noteOff(96, 0, 60 + beat);
  track.sequencerSpecific(0, std::vector<uint8_t>{0x00, 0x00, 0x3F, 0x00, 0x02, 1});
  track.programChange(0, 0, 20).pitchBend(0, 0, 0x3000);
  for (int beat = 8; beat < 14; ++beat) {
    track.noteOn(0, 6, 36, 110).noteOn(0, 7, 38, 100).noteOn(0, 0, 50 + beat, 100);
    track.noteOff(48, 6, 36).noteOff(0, 7, 38).noteOff(48, 0, 50 + beat);
  }
  track.noteOff(0, 1, 55);
  for (int beat = 14; beat < 30; ++beat) track.noteOn(0, 0, 72, 100).noteOff(96, 0, 72);
  track.endOfTrack();
  return smf.bytes();
}

struct Heard {
  uint64_t sinceJump;
  uint8_t reg;
  uint8_t value;
  bool operator==(const Heard&) const = default;
};

struct Jumped {
  std::vector<Heard> writes;  // those after the jump, for `Listened` seconds
  uint32_t positionBefore = 0;
  uint32_t positionAfter = 0;
};

// Enter, `playFor` seconds of the song, then a jump to `target`; the writes that follow it.
Jumped JumpAfter(const std::string& tail, const std::vector<uint8_t>& song, double playFor,
                 uint32_t target) {
  PlayerRig rig(tail);
  rig.writeFile("SONG.MID", song);
  test_support::RegisterLog cardLog(*rig.machine().adlibCard());
  Jumped jumped;
  size_t first = 0;
  uint64_t jumpClock = 0;
  rig.script().key("enter").wait(playFor).action([&](platform::Machine& machine) {
    jumped.positionBefore = rig.midi().info().songPosition;
    rig.player().jumpTo(target);
    jumped.positionAfter = rig.midi().info().songPosition;
    first = cardLog.writes().size();
    jumpClock = machine.clock().now();
  });
  rig.script().wait(Listened).key("alt-x").quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  // The song's own end may come first: its silencing is compared too.
  const uint64_t end = jumpClock + platform::clocksFromSeconds(Listened - 0.5);
  for (size_t i = first; i < cardLog.writes().size() && cardLog.writes()[i].clock < end; ++i) {
    const platform::OplWrite& write = cardLog.writes()[i];
    jumped.writes.push_back({write.clock - jumpClock, write.reg, write.value});
  }
  return jumped;
}

TEST(JumpBack, PlaysOnAsARunThatWentStraightThere) {
  struct Case {
    const char* what;
    const char* file;  // a corpus song, or the mode switch song when null
    const char* options;
    uint32_t target;  // ticks
    double playFor;   // seconds played before jumping back, well past the target
  };
  const Case cases[] = {
      {"TEST16, early", "mid/TEST16.MID", "/D1 /MGM /P9", 480, 12},
      {"TEST16, late, percussive", "mid/TEST16.MID", "/D1 /MGM /P9", 3500, 21},
      {"GRABBAG, melodic", "mid/GRABBAG.MID", "/D0 /MGM", 2000, 25},
      {"GRABBAG, shared voices", "mid/GRABBAG.MID", "/D2 /MGM", 2000, 25},
      {"e2m5", "mid/freedoom_e2m5.mid", "/D1 /MGM /P9", 3000, 20},
      {"inside the held note", nullptr, "/D0 /MGM", 5 * 96 + 30, 7.5},
      {"after the mode switch", nullptr, "/D0 /MGM", 10 * 96 + 10, 7.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> song = c.file ? CorpusFile(c.file) : ModeSwitchSong();
    ASSERT_FALSE(song.empty());
    const std::string tail = std::string("SONG.MID ") + c.options;
    // Straight there: the jump made at once, before the song has gone anywhere.
    const Jumped straight = JumpAfter(tail, song, 0.05, c.target);
    const Jumped back = JumpAfter(tail, song, c.playFor, c.target);
    EXPECT_GT(back.positionBefore, c.target) << "the song had gone past the target";
    EXPECT_GT(back.positionAfter, c.target);
    EXPECT_EQ(back.positionAfter, straight.positionAfter) << "the same event is due next";
    EXPECT_GT(straight.writes.size(), 20u);
    EXPECT_TRUE(back.writes == straight.writes)
        << back.writes.size() << " writes after the jump back, " << straight.writes.size()
        << " after the jump straight there";
    if (back.writes != straight.writes) {
      for (size_t i = 0; i < std::min(back.writes.size(), straight.writes.size()); ++i) {
        if (back.writes[i] == straight.writes[i]) continue;
        ADD_FAILURE() << "first difference at write " << i << ": " << back.writes[i].sinceJump
                      << " " << int{back.writes[i].reg} << "=" << int{back.writes[i].value}
                      << " against " << straight.writes[i].sinceJump << " "
                      << int{straight.writes[i].reg} << "=" << int{straight.writes[i].value};
        break;
      }
    }
  }
}

TEST(JumpBack, BGoesBackFourBeatsAndROrHomeStartsAgainWithTheTimeShownFromThere) {
  // Forty quarter notes at 120 BPM and a division of 96: a note every half second, each note-off
  // six ticks before the next note-on.
  PlayerRig rig("SONG.MID /D0");
  rig.writeFile("SONG.MID", testing::NotesSong(40));
  struct Seen {
    uint32_t position;
    platform::RgbFrame frame;
  };
  std::vector<Seen> seen;
  const auto look = [&](platform::Machine&) {
    seen.push_back({rig.midi().info().songPosition, rig.screen()});
  };
  rig.script().key("enter").wait(6.2).action(look).key("b").wait(0.3).action(look);
  rig.script().key("b").key("b").key("b").wait(0.3).action(look);
  rig.script().wait(2).key("r").wait(0.3).action(look).wait(2).key("home").wait(0.3).action(look);
  rig.script().key("alt-x").quitAfter(Guard);
  EXPECT_EQ(rig.run(), 0);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].position, 12u * 96 + 90) << "the twelfth note's off is due";
  // Four beats back from the event due next (to 858); the first event past that is due next.
  EXPECT_EQ(seen[1].position, 9u * 96 + 90);
  EXPECT_EQ(seen[2].position, 90u) << "three more steps back reach the start";
  EXPECT_EQ(seen[3].position, 90u) << "R: from the start again";
  EXPECT_EQ(seen[4].position, 90u) << "Home: the same";
  // Remaining time: 30 and 39 quarters of half a second before the song's last event.
  EXPECT_TRUE(testing::ShowsText(seen[1].frame, std::string(1, '\xFA') + "00:15", 450, 123));
  EXPECT_TRUE(testing::ShowsText(seen[3].frame, std::string(1, '\xFA') + "00:19", 450, 123));
  EXPECT_EQ(rig.progress().starts.size(), 1u) << "a jump is not a new entry";
}

}  // namespace
}  // namespace player
