#pragma once
// Devices 2 and 3: the card's voices shared by all sixteen channels. Device 2 runs the card in
// melodic mode and shares its nine voices; device 3 runs it in rhythm mode and shares voices 0 to
// 5, and the percussion channel plays the five rhythm instruments as device 1 plays them. Every
// note-on takes a voice of its own (voice_allocator.h) with its own attack; the channel's
// controllers (controllers.h) shape every voice it holds. Instruments come from the built-in
// GENMIDI bank or the bank a file gave (the first voice of each instrument: a note takes one
// voice, so a two-voice instrument plays its first), or from a CMF file's own instruments.
//
// The Driver entries of this unit (shared_voices.cpp): openSharedMelodic, openSharedPercussive,
// sharedReset, sharedNoteOn, sharedNoteOff, sharedControlChange, sharedProgramChange,
// sharedSetLevel, sharedPitchBend and their helpers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "adlib/adlib.h"
#include "adlib/controllers.h"
#include "adlib/voice_allocator.h"
#include "adlib/voices.h"

namespace adlib {

inline constexpr size_t ChannelCount = 16;
inline constexpr size_t SharedMelodicVoices = 9;
inline constexpr size_t SharedPercussiveVoices = 6;
inline constexpr size_t RhythmInstrumentCount = 5;

// A CMF file in rhythm mode plays its bass drum, snare drum, tom-tom, top cymbal and hi-hat on
// channels 11 to 15; device 2 plays them with the bank's drums of these keys.
inline constexpr uint8_t FirstCmfRhythmChannel = 11;
inline constexpr std::array<uint8_t, RhythmInstrumentCount> CmfRhythmDrumKeys = {36, 38, 45, 49,
                                                                                 42};

// Drums that one player cannot sound at once: a hi-hat is closed, pedalled or open, a whistle,
// guiro, cuica or triangle short or long. As on General MIDI synthesizers, each of a group's keys
// ends the other's note; the new one takes its voice.
struct DrumGroup {
  uint8_t key;
  uint8_t group;
};
inline constexpr std::array<DrumGroup, 11> DrumGroups = {{
    {42, 1},
    {44, 1},
    {46, 1},
    {71, 2},
    {72, 2},
    {73, 3},
    {74, 3},
    {78, 4},
    {79, 4},
    {80, 5},
    {81, 5},
}};

// The percussion channel's key that plays no rhythm instrument.
inline constexpr uint16_t NoVoice = 0xFFFF;

// What a channel plays and how.
struct SharedChannel {
  InstrumentRecord instrument{};
  bool cmfInstrument = false;  // the instrument is the CMF file's own
  int16_t noteOffset = 0;
  bool fixedPitch = false;
  uint8_t fixedNote = 0;
  uint16_t bend = BendCentre;
  uint8_t bendSemitones = DefaultBendSemitones;
  uint8_t bendCents = 0;
  uint8_t volume = DefaultVolume;
  uint8_t expression = DefaultExpression;
  bool pedal = false;
  uint16_t parameter = NoParameter;  // the registered parameter that data entry sets
  // The level of the last SetLevel, which the next note-on plays at, and the key it named
  // (before transposition).
  uint8_t nextLevel = LevelMaximum;
  uint8_t nextKey = 0;
};

// How a shared voice sounds beside what the allocator knows of it.
struct SharedSound {
  uint8_t level = LevelMaximum;
  uint8_t levelKey = 0;   // the key its SetLevel named, which key pressure names too
  uint8_t pitchNote = 0;  // the MIDI note its pitch is made from: offset or fixed
  bool fromDrum = false;  // a drum plays at its fixed note, unbent
  uint8_t drumKey = 0;    // the key of the bank's drum it plays
};

// The rhythm instruments of device 3: which channel played each last, at what level.
struct RhythmUse {
  uint8_t channel = NoChannel;
  uint8_t level = LevelMaximum;
  std::optional<InstrumentRecord> instrument;  // a CMF file's own, once loaded
};

struct SharedVoices {
  bool active = false;  // device 2 or 3 is open
  size_t voiceCount = SharedMelodicVoices;
  std::array<SharedChannel, ChannelCount> channels{};
  std::array<VoiceUse, SharedMelodicVoices> uses{};
  std::array<SharedSound, SharedMelodicVoices> sounds{};
  std::array<RhythmUse, RhythmInstrumentCount> rhythm{};
  bool cmfRhythm = false;  // the CMF file switched the rhythm mode on
  uint32_t noteOns = 0;
  uint32_t releases = 0;
  uint32_t notesCutShort = 0;
  uint32_t drumsEndedByTheirGroup = 0;
};

}  // namespace adlib
