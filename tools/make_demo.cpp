// make_demo DIR: writes the project's demo songs into DIR. The melody is the "Ode to Joy" theme
// (public domain), arranged for four voices and drums: as a format 1 MIDI file with the drums on
// channel 9, for the percussive device with the General MIDI map, and as a CMF with its own
// instruments, for the melodic device. DEMO.RSP plays both.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/song_builder/song_builder.h"

namespace {

using song_builder::Track;

// A note or a rest (note 0) and its length in eighths.
struct Note {
  uint8_t note;
  uint8_t eighths;
};

constexpr uint8_t Rest = 0;

// The theme: phrase A twice (the second time closing on the tonic), phrase B, phrase A again.
const std::vector<Note> PhraseA = {{64, 2}, {64, 2}, {65, 2}, {67, 2}, {67, 2},
                                   {65, 2}, {64, 2}, {62, 2}, {60, 2}, {60, 2},
                                   {62, 2}, {64, 2}, {64, 3}, {62, 1}, {62, 4}};
const std::vector<Note> PhraseAClosing = {{64, 2}, {64, 2}, {65, 2}, {67, 2}, {67, 2},
                                          {65, 2}, {64, 2}, {62, 2}, {60, 2}, {60, 2},
                                          {62, 2}, {64, 2}, {62, 3}, {60, 1}, {60, 4}};
const std::vector<Note> PhraseB = {{62, 2}, {62, 2}, {64, 2}, {60, 2}, {62, 2}, {64, 1},
                                   {65, 1}, {64, 2}, {60, 2}, {62, 2}, {64, 1}, {65, 1},
                                   {64, 2}, {62, 2}, {60, 2}, {62, 2}, {55, 4}};

// One chord per half bar: the bass root and fifth, and the two harmony voices.
struct Chord {
  uint8_t root, fifth, lower, upper;
};
constexpr Chord C{36, 43, 52, 55};
constexpr Chord G7{43, 38, 50, 53};
constexpr Chord Am{45, 40, 52, 57};

const std::vector<Chord> HarmonyA = {C, C, G7, G7, C, C, G7, G7};
const std::vector<Chord> HarmonyAClosing = {C, C, G7, G7, C, C, G7, C};
const std::vector<Chord> HarmonyB = {G7, C, G7, C, G7, C, Am, G7};

template <typename T>
std::vector<T> joined(std::initializer_list<std::vector<T>> parts) {
  std::vector<T> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The form: A A' B A', then B A' once more, and a closing whole note.
std::vector<Note> melody() {
  return joined(
      {PhraseA, PhraseAClosing, PhraseB, PhraseAClosing, PhraseB, PhraseAClosing, {{60, 8}}});
}
std::vector<Chord> harmony() {
  return joined(
      {HarmonyA, HarmonyAClosing, HarmonyB, HarmonyAClosing, HarmonyB, HarmonyAClosing, {C, C}});
}

// Writes the notes with a short gap before each release; note-offs are note-ons of velocity 0.
void addNotes(Track& track, uint8_t channel, uint8_t velocity, const std::vector<Note>& notes,
              uint32_t ticksPerEighth) {
  const uint32_t gap = ticksPerEighth / 8;
  uint32_t pending = 0;
  for (const Note& note : notes) {
    const uint32_t length = note.eighths * ticksPerEighth;
    if (note.note == Rest) {
      pending += length;
      continue;
    }
    track.noteOn(pending, channel, note.note, velocity).noteOn(length - gap, channel, note.note, 0);
    pending = gap;
  }
}

std::vector<Note> bassLine(const std::vector<Chord>& chords) {
  std::vector<Note> notes;
  for (const Chord& chord : chords) notes.insert(notes.end(), {{chord.root, 2}, {chord.fifth, 2}});
  return notes;
}

std::vector<Note> harmonyVoice(const std::vector<Chord>& chords, uint8_t Chord::*voice) {
  std::vector<Note> notes;
  for (const Chord& chord : chords) notes.push_back({chord.*voice, 4});
  return notes;
}

namespace drum {
constexpr uint8_t Channel = 9;
constexpr uint8_t BassDrum = 36;
constexpr uint8_t Snare = 38;
constexpr uint8_t ClosedHiHat = 42;
}  // namespace drum

// Bass drum on beats 1 and 3, snare on 2 and 4, hi-hat on every eighth; the last bar has the bass
// drum alone.
void addDrums(Track& track, uint32_t bars, uint32_t ticksPerEighth) {
  const uint32_t hold = ticksPerEighth / 2;
  uint32_t pending = 0;
  for (uint32_t bar = 0; bar < bars; ++bar) {
    const bool last = bar + 1 == bars;
    for (uint32_t eighth = 0; eighth < 8; ++eighth) {
      std::array<uint8_t, 3> hits{};
      size_t count = 0;
      if (eighth == 0 || (eighth == 4 && !last)) hits[count++] = drum::BassDrum;
      if (!last && (eighth == 2 || eighth == 6)) hits[count++] = drum::Snare;
      if (!last) hits[count++] = drum::ClosedHiHat;
      if (count == 0) {
        pending += ticksPerEighth;
        continue;
      }
      for (size_t i = 0; i < count; ++i)
        track.noteOn(i == 0 ? pending : 0, drum::Channel, hits[i], 96);
      for (size_t i = 0; i < count; ++i) track.noteOn(i == 0 ? hold : 0, drum::Channel, hits[i], 0);
      pending = ticksPerEighth - hold;
    }
  }
  track.endOfTrack(pending);
}

// General MIDI programs of the MIDI file's parts.
namespace gm {
constexpr uint8_t Flute = 73;
constexpr uint8_t FingeredBass = 33;
constexpr uint8_t Strings = 48;
}  // namespace gm

constexpr const char* Title = "Ode to Joy";
constexpr const char* Credit = "Melody: L. van Beethoven (public domain); arrangement: PLOVEN demo";

std::vector<uint8_t> midiFile() {
  constexpr uint16_t Division = 96;
  constexpr uint32_t Eighth = Division / 2;
  const std::vector<Chord> chords = harmony();
  const auto bars = static_cast<uint32_t>(chords.size() / 2);

  song_builder::Smf smf(1, Division);
  smf.addTrack()
      .text(0, Title, 0x03)
      .text(0, Credit, 0x02)
      .timeSignature(0, 4, 2)
      .tempo(0, 500000)
      .endOfTrack(bars * 8 * Eighth);

  Track& lead =
      smf.addTrack().runningStatus().text(0, "Melody", 0x03).programChange(0, 0, gm::Flute);
  addNotes(lead, 0, 100, melody(), Eighth);
  lead.endOfTrack();

  Track& bass =
      smf.addTrack().runningStatus().text(0, "Bass", 0x03).programChange(0, 1, gm::FingeredBass);
  addNotes(bass, 1, 90, bassLine(chords), Eighth);
  bass.endOfTrack();

  Track& lower =
      smf.addTrack().runningStatus().text(0, "Harmony", 0x03).programChange(0, 2, gm::Strings);
  addNotes(lower, 2, 64, harmonyVoice(chords, &Chord::lower), Eighth);
  lower.endOfTrack();
  Track& upper = smf.addTrack().runningStatus().programChange(0, 3, gm::Strings);
  addNotes(upper, 3, 64, harmonyVoice(chords, &Chord::upper), Eighth);
  upper.endOfTrack();

  Track& drums = smf.addTrack().runningStatus().text(0, "Drums", 0x03);
  addDrums(drums, bars, Eighth);
  return smf.bytes();
}

std::vector<uint8_t> cmfFile() {
  // 48 ticks per quarter at 96 ticks per second: 120 quarter notes per minute.
  constexpr uint16_t TicksPerQuarter = 48;
  constexpr uint32_t Eighth = TicksPerQuarter / 2;
  song_builder::Cmf cmf(TicksPerQuarter, 96);
  cmf.title(Title).composer("L. van Beethoven").remarks(Credit);
  // 0: a reedy lead, 1: a plucked bass, 2: a soft string pad.
  cmf.instrument({.modulatorCharacter = 0x21,
                  .carrierCharacter = 0x21,
                  .modulatorLevel = 0x1A,
                  .carrierLevel = 0x00,
                  .modulatorAttackDecay = 0xF2,
                  .carrierAttackDecay = 0xF3,
                  .modulatorSustainRelease = 0x54,
                  .carrierSustainRelease = 0x26,
                  .modulatorWave = 0x01,
                  .carrierWave = 0x00,
                  .feedbackConnection = 0x06});
  cmf.instrument({.modulatorCharacter = 0x01,
                  .carrierCharacter = 0x01,
                  .modulatorLevel = 0x12,
                  .carrierLevel = 0x00,
                  .modulatorAttackDecay = 0xF5,
                  .carrierAttackDecay = 0xF4,
                  .modulatorSustainRelease = 0x45,
                  .carrierSustainRelease = 0x37,
                  .modulatorWave = 0x00,
                  .carrierWave = 0x00,
                  .feedbackConnection = 0x0A});
  cmf.instrument({.modulatorCharacter = 0x61,
                  .carrierCharacter = 0x61,
                  .modulatorLevel = 0x1C,
                  .carrierLevel = 0x03,
                  .modulatorAttackDecay = 0x74,
                  .carrierAttackDecay = 0x65,
                  .modulatorSustainRelease = 0x17,
                  .carrierSustainRelease = 0x16,
                  .modulatorWave = 0x00,
                  .carrierWave = 0x00,
                  .feedbackConnection = 0x0C});

  // The CMF music block is a single track: the four voices are merged by time.
  struct Timed {
    uint32_t time;
    uint8_t channel, note, velocity;
  };
  std::vector<Timed> events;
  const auto collect = [&events](uint8_t channel, uint8_t velocity,
                                 const std::vector<Note>& notes) {
    uint32_t time = 0;
    for (const Note& note : notes) {
      const uint32_t length = note.eighths * Eighth;
      if (note.note != Rest) {
        events.push_back({time, channel, note.note, velocity});
        events.push_back({time + length - Eighth / 8, channel, note.note, 0});
      }
      time += length;
    }
  };
  const std::vector<Chord> chords = harmony();
  collect(0, 110, melody());
  collect(1, 100, bassLine(chords));
  collect(2, 80, harmonyVoice(chords, &Chord::lower));
  collect(3, 80, harmonyVoice(chords, &Chord::upper));
  // Releases before attacks at the same tick, so a voice is free when its next note starts.
  std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) {
    return a.time != b.time ? a.time < b.time : (a.velocity == 0 && b.velocity != 0);
  });

  Track& music = cmf.music().runningStatus();
  music.programChange(0, 0, 0).programChange(0, 1, 1).programChange(0, 2, 2).programChange(0, 3, 2);
  uint32_t now = 0;
  for (const Timed& event : events) {
    music.noteOn(event.time - now, event.channel, event.note, event.velocity);
    now = event.time;
  }
  music.endOfTrack(Eighth);
  return cmf.bytes();
}

bool write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo DIR\n");
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  // The songs are named as they lie beside the list, which finds them there from any folder.
  const std::string list =
      "; PLOVEN demo: \"Ode to Joy\" (public-domain melody), as a MIDI file and as a CMF\r\n"
      "ODETOJOY.MID /D1 /MGM /P9\r\n"
      "ODETOJOY.CMF /D0\r\n";
  const bool written =
      write(directory / "ODETOJOY.MID", midiFile()) &&
      write(directory / "ODETOJOY.CMF", cmfFile()) &&
      write(directory / "DEMO.RSP", std::vector<uint8_t>(list.begin(), list.end()));
  if (!written) {
    std::fprintf(stderr, "make_demo: cannot write into %s\n", directory.c_str());
    return 1;
  }
  return 0;
}
