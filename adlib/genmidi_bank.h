#pragma once
// The built-in bank of the devices that share the card's voices among all channels: the whole
// GENMIDI bank (the OPL2 General MIDI bank) of Debian's freedoom package, its 128 melodic
// instruments and its 47 drums, converted by tools/convert_genmidi into genmidi_bank.inc.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "adlib/adlib.h"

namespace adlib {

// One voice of a bank instrument: its operator record and the semitones added to the key.
struct BankVoice {
  InstrumentRecord record;
  int16_t noteOffset;
};

// An instrument of an OPL General MIDI bank: one or two voices, a fixed note for drums (and the
// melodic instruments that have one), the second voice's fine tuning (128 = in tune) and the
// instrument's name in the bank.
struct BankInstrument {
  bool fixedPitch;    // every key plays fixedNote
  bool twoVoices;     // both voices sound for each note; otherwise only the first
  uint8_t fixedNote;  // a MIDI key, used where fixedPitch is true
  // The second voice's detune: each step from InTune is 1/64 of a full bend, a pitch bend of
  // (fineTune - 128) * 128 in MIDI's 14-bit units.
  uint8_t fineTune;
  BankVoice first;
  BankVoice second;  // used where twoVoices is true
  std::string_view name;
};

inline constexpr uint8_t InTune = 128;
inline constexpr size_t BankMelodicCount = 128;
inline constexpr size_t BankDrumCount = 47;
inline constexpr uint8_t FirstDrumKey = 35;  // drum d plays key FirstDrumKey + d
inline constexpr uint8_t LastDrumKey = FirstDrumKey + BankDrumCount - 1;

struct InstrumentBank {
  std::array<BankInstrument, BankMelodicCount> melodic;
  std::array<BankInstrument, BankDrumCount> drums;
};

// The whole GENMIDI bank of Debian's freedoom package, converted by tools/convert_genmidi.
extern const InstrumentBank GenmidiBank;

}  // namespace adlib
