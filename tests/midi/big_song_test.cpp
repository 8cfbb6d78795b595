// Songs beyond the info block's reach, a file of 300 KB and one of 40 tracks, play on the card
// exactly as the same music in a file of the old size: the same register writes at the same
// machine times, for as long as their tempo maps say.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/machine_clock.h"
#include "tests/support/played_song.h"
#include "tools/song_builder/song_builder.h"

namespace midi_test {
namespace {

constexpr uint16_t Division = 96;

// One event of a song, at its absolute tick on its track.
struct Event {
  enum Kind { Tempo, Program, NoteOn, NoteOff, Padding };
  uint32_t tick;
  uint16_t track;
  Kind kind;
  uint32_t value = 0;  // the tempo, the program, the note or the padding's length
  uint8_t channel = 0;
};

// The events in the order the sequencer plays them: by tick, and on equal ticks by track, each
// track's in their own order.
std::vector<Event> inPlayingOrder(std::vector<Event> events) {
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
  });
  return events;
}

void add(song_builder::Track& track, uint32_t delta, const Event& event) {
  switch (event.kind) {
    case Event::Tempo:
      track.tempo(delta, event.value);
      break;
    case Event::Program:
      track.programChange(delta, event.channel, static_cast<uint8_t>(event.value));
      break;
    case Event::NoteOn:
      track.noteOn(delta, event.channel, static_cast<uint8_t>(event.value), 100);
      break;
    case Event::NoteOff:
      track.noteOff(delta, event.channel, static_cast<uint8_t>(event.value));
      break;
    case Event::Padding:
      // A text event: the sequencer skips it, and nothing reaches the card.
      track.text(delta, std::string(event.value, 'p'));
      break;
  }
}

// A format 1 file with a track per track number (each in its events' order), or with `merged` a
// format 0 file of one track holding every event in playing order; padding is left out unless
// `padded`.
std::vector<uint8_t> songFile(const std::vector<Event>& events, bool merged, bool padded) {
  const uint16_t tracks =
      merged ? 1
             : static_cast<uint16_t>(std::max_element(events.begin(), events.end(),
                                                      [](const Event& a, const Event& b) {
                                                        return a.track < b.track;
                                                      })
                                         ->track +
                                     1);
  song_builder::Smf smf(merged ? 0 : 1, Division);
  std::vector<song_builder::Track*> built;
  std::vector<uint32_t> lastTick(tracks, 0);
  for (uint16_t track = 0; track < tracks; ++track) built.push_back(&smf.addTrack());
  for (const Event& event : merged ? inPlayingOrder(events) : events) {
    if (event.kind == Event::Padding && !padded) continue;
    const uint16_t track = merged ? 0 : event.track;
    add(*built[track], event.tick - lastTick[track], event);
    lastTick[track] = event.tick;
  }
  for (song_builder::Track* track : built) track->endOfTrack();
  return smf.bytes();
}

// The tempo map of both songs: 500,000 us a quarter for 8 quarters, then 375,000 for 8, then
// 250,000 for 8: 4 + 3 + 2 = 9 seconds.
constexpr uint32_t Quarters = 24;
constexpr double TempoMapSeconds = 9.0;
void addTempoMap(std::vector<Event>& events) {
  events.push_back({0, 0, Event::Tempo, 500'000});
  events.push_back({8 * Division, 0, Event::Tempo, 375'000});
  events.push_back({16 * Division, 0, Event::Tempo, 250'000});
}

// A note on each of `tracks` tracks after the tempo track, every quarter, each track on channel
// (track - 1) mod 9 with a program of its own; the tracks that share a channel take turns, so a
// channel never has two notes at once and ticks are often shared.
std::vector<Event> manyTrackMusic(uint16_t tracks, uint32_t paddingBytes) {
  std::vector<Event> events;
  addTempoMap(events);
  for (uint16_t track = 1; track <= tracks; ++track) {
    const auto channel = static_cast<uint8_t>((track - 1) % 9);
    const uint16_t turns = static_cast<uint16_t>((tracks + 8 - channel) / 9);
    const uint16_t turn = static_cast<uint16_t>((track - 1) / 9);
    events.push_back({0, track, Event::Program, static_cast<uint32_t>(track % 128), channel});
    for (uint32_t quarter = turn; quarter < Quarters; quarter += turns) {
      const uint32_t note = 36 + (track * 7 + quarter * 5) % 60;
      events.push_back({quarter * Division, track, Event::NoteOn, note, channel});
      if (paddingBytes != 0) {
        events.push_back({quarter * Division, track, Event::Padding, paddingBytes, channel});
      }
      events.push_back({quarter * Division + Division / 2, track, Event::NoteOff, note, channel});
    }
  }
  return events;
}

size_t keyOns(const test_support::PlayedSong& song) {
  return static_cast<size_t>(
      std::count_if(song.writes.begin(), song.writes.end(), [](const platform::OplWrite& write) {
        return write.reg >= 0xB0 && write.reg <= 0xB8 && (write.value & 0x20) != 0;
      }));
}

void expectTheSamePlay(const test_support::PlayedSong& song, const test_support::PlayedSong& small,
                       size_t notes) {
  ASSERT_EQ(song.playStatus, 0);
  ASSERT_EQ(small.playStatus, 0);
  ASSERT_TRUE(song.stopped);
  EXPECT_EQ(uint32_t{song.info.songPosition}, Quarters * Division - Division / 2);
  // The last note-off comes half a quarter (at 250,000 us) before the map's end; the timer's
  // divisors keep the tempos to within 0.1 %, and the stop comes on a tick.
  const double expected = TempoMapSeconds - 0.125;
  EXPECT_NEAR(platform::secondsFromClocks(song.playClocks), expected,
              expected * 0.001 + 0.25 / Division);
  EXPECT_EQ(keyOns(song), notes);
  ASSERT_EQ(song.writes.size(), small.writes.size());
  for (size_t i = 0; i < song.writes.size(); ++i) {
    const platform::OplWrite& a = song.writes[i];
    const platform::OplWrite& b = small.writes[i];
    ASSERT_TRUE(a.reg == b.reg && a.value == b.value && a.clock == b.clock)
        << "write " << i << ": " << int{a.reg} << "=" << int{a.value} << " at " << a.clock
        << ", in the small file " << int{b.reg} << "=" << int{b.value} << " at " << b.clock;
  }
}

TEST(BigSongs, ASongOf300KilobytesPlaysAsTheSameMusicWithoutItsPadding) {
  // Three tracks of notes, each note followed by 4.2 KB of text: the second and third tracks lie
  // wholly beyond the first 64 KB.
  const std::vector<Event> music = manyTrackMusic(3, 4'200);
  const std::vector<uint8_t> big = songFile(music, false, true);
  const std::vector<uint8_t> small = songFile(music, false, false);
  ASSERT_GT(big.size(), 300'000u);
  ASSERT_LE(small.size(), 65'520u);
  const test_support::PlayedSong played = test_support::playOnMachine(big, 0, 0);
  EXPECT_EQ(played.info.trackCount, 4);
  expectTheSamePlay(played, test_support::playOnMachine(small, 0, 0), 3 * Quarters);
}

TEST(BigSongs, ASongOf40TracksPlaysAsItsTracksMergedIntoOne) {
  const std::vector<Event> music = manyTrackMusic(39, 0);
  const test_support::PlayedSong played =
      test_support::playOnMachine(songFile(music, false, false), 0, 0);
  EXPECT_EQ(played.info.trackCount, 40);
  // The tracks past the info block's sixteen played through to their ends like the others.
  EXPECT_EQ(uint32_t{played.info.trackTime[15]}, midi::TrackTimeEnded);
  expectTheSamePlay(played, test_support::playOnMachine(songFile(music, true, false), 0, 0),
                    Quarters * 9);
}

// A CMF whose instrument block begins just below 64 KB, so that the records of the programs above
// 16 lie beyond it, in a file of 300 KB: its instruments load as those of the same song with its
// block near the start.
TEST(BigSongs, ACmfReadsItsInstrumentsBeyondTheFirst64Kilobytes) {
  constexpr size_t HeaderBytes = 0x28;
  constexpr uint16_t InstrumentBlock = 0xFF00;
  song_builder::Cmf cmf(48, 96);
  for (int program = 0; program < 128; ++program) {
    const auto p = static_cast<uint8_t>(program);
    cmf.instrument({.modulatorCharacter = static_cast<uint8_t>(p | 0x20),
                    .carrierCharacter = static_cast<uint8_t>(0x21 + p % 8),
                    .modulatorLevel = static_cast<uint8_t>(p % 64),
                    .carrierLevel = static_cast<uint8_t>((p * 3) % 64),
                    .modulatorAttackDecay = static_cast<uint8_t>(0xF0 | p % 16),
                    .carrierAttackDecay = 0xF2,
                    .modulatorSustainRelease = static_cast<uint8_t>(p),
                    .carrierSustainRelease = 0x45,
                    .feedbackConnection = static_cast<uint8_t>(p % 8 << 1)});
  }
  song_builder::Track& music = cmf.music();
  for (int n = 0; n < 24; ++n) {
    const auto channel = static_cast<uint8_t>(n % 9);
    const auto program = static_cast<uint8_t>(127 - n * 5);
    music.programChange(0, channel, program).noteOn(0, channel, 60, 100).noteOff(24, channel, 60);
  }
  music.endOfTrack();
  const std::vector<uint8_t> small = cmf.bytes();

  // The same header, the music at once after it, the instruments at InstrumentBlock and bytes
  // after them that nothing reads.
  const auto at16 = [](const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<size_t>(bytes[at] | bytes[at + 1] << 8);
  };
  const size_t smallInstruments = at16(small, 0x06);
  const size_t smallMusic = at16(small, 0x08);
  std::vector<uint8_t> big(small.begin(), small.begin() + HeaderBytes);
  big.insert(big.end(), small.begin() + static_cast<ptrdiff_t>(smallMusic), small.end());
  big.resize(InstrumentBlock, 0);
  big.insert(big.end(), small.begin() + static_cast<ptrdiff_t>(smallInstruments),
             small.begin() + static_cast<ptrdiff_t>(smallMusic));
  big.resize(300'000, 0xFF);
  big[0x06] = InstrumentBlock & 0xFF;
  big[0x07] = InstrumentBlock >> 8;
  big[0x08] = HeaderBytes;
  big[0x09] = 0;

  const test_support::PlayedSong played = test_support::playOnMachine(big, 0, 0);
  const test_support::PlayedSong reference = test_support::playOnMachine(small, 0, 0);
  ASSERT_EQ(played.playStatus, 0);
  ASSERT_TRUE(played.stopped);
  EXPECT_EQ(uint32_t{played.info.songPosition}, 24u * 24);
  EXPECT_EQ(keyOns(played), 24u);
  ASSERT_EQ(played.writes.size(), reference.writes.size());
  for (size_t i = 0; i < played.writes.size(); ++i) {
    const platform::OplWrite& a = played.writes[i];
    const platform::OplWrite& b = reference.writes[i];
    ASSERT_TRUE(a.reg == b.reg && a.value == b.value && a.clock == b.clock) << "write " << i;
  }
}

}  // namespace
}  // namespace midi_test
