#pragma once
// Voices, notes, pitch and levels: the pitch of a note plus its bend, in sixteenths of a semitone,
// looked up in the F-number table. The Driver entries of this unit (voices.cpp): AdlibNoteOn,
// AdlibNoteOff, AdlibPitchBend, AdlibSetLevel, AdlibSetBendRange, SetVoicePitch, WriteFNumber,
// WriteBlock, SetKey.

#include <array>
#include <cstdint>

namespace adlib {

inline constexpr uint16_t SemitoneCount = 96;  // semitone s is MIDI note s + 12
inline constexpr uint16_t NoteOffset = 12;
inline constexpr uint16_t BendCentre = 0x2000;
inline constexpr uint16_t BendMaximum = 0x3FFF;
inline constexpr uint16_t LargestBendRange = 12;
inline constexpr uint16_t HighestSixteenth = 0x5FF;  // semitone 95, fifteen sixteenths up
inline constexpr uint16_t LevelMaximum = 127;
inline constexpr uint8_t AttenuationMaximum = 63;
inline constexpr uint8_t OperatorLeftAlone = 0x80;
inline constexpr uint8_t KeyOnBit = 0x20;
inline constexpr uint8_t BassDrumKeyBit = 0x10;  // shifted right by the rhythm voice's number

// SetVoicePitch's key modes.
inline constexpr uint16_t KeyOffFirst = 0;
inline constexpr uint16_t KeyOnAfter = 1;
inline constexpr uint16_t PitchOnly = 0xFFFF;

// Row: note within the octave (C to B); column: sixteenths of a semitone above it. Bits 0-9 are the
// F-number. An entry without FC00h is meant for the block below the semitone's own block; one with
// FC00h added is meant for the semitone's own block.
inline constexpr std::array<std::array<uint16_t, 16>, 12> FNumberTable = {{
    {0x2B2, 0x2B4, 0x2B7, 0x2B9, 0x2BC, 0x2BE, 0x2C1, 0x2C3, 0x2C6, 0x2C9, 0x2CB, 0x2CE, 0x2D0,
     0x2D3, 0x2D6, 0x2D8},
    {0x2DB, 0x2DD, 0x2E0, 0x2E3, 0x2E5, 0x2E8, 0x2EB, 0x2ED, 0x2F0, 0x2F3, 0x2F6, 0x2F8, 0x2FB,
     0x2FE, 0x301, 0x303},
    {0x306, 0x309, 0x30C, 0x30F, 0x311, 0x314, 0x317, 0x31A, 0x31D, 0x320, 0x323, 0x326, 0x329,
     0x32B, 0x32E, 0x331},
    {0x334, 0x337, 0x33A, 0x33D, 0x340, 0x343, 0x346, 0x349, 0x34C, 0x34F, 0x352, 0x356, 0x359,
     0x35C, 0x35F, 0x362},
    {0x365, 0x368, 0x36B, 0x36F, 0x372, 0x375, 0x378, 0x37B, 0x37F, 0x382, 0x385, 0x388, 0x38C,
     0x38F, 0x392, 0x395},
    {0x399, 0x39C, 0x39F, 0x3A3, 0x3A6, 0x3A9, 0x3AD, 0x3B0, 0x3B4, 0x3B7, 0x3BB, 0x3BE, 0x3C1,
     0x3C5, 0x3C8, 0x3CC},
    {0x3CF, 0x3D3, 0x3D7, 0x3DA, 0x3DE, 0x3E1, 0x3E5, 0x3E8, 0x3EC, 0x3F0, 0x3F3, 0x3F7, 0x3FB,
     0x3FE, 0xFE01, 0xFE03},
    {0xFE05, 0xFE07, 0xFE08, 0xFE0A, 0xFE0C, 0xFE0E, 0xFE10, 0xFE12, 0xFE14, 0xFE16, 0xFE18, 0xFE1A,
     0xFE1C, 0xFE1E, 0xFE20, 0xFE21},
    {0xFE23, 0xFE25, 0xFE27, 0xFE29, 0xFE2B, 0xFE2D, 0xFE2F, 0xFE31, 0xFE34, 0xFE36, 0xFE38, 0xFE3A,
     0xFE3C, 0xFE3E, 0xFE40, 0xFE42},
    {0xFE44, 0xFE46, 0xFE48, 0xFE4A, 0xFE4C, 0xFE4F, 0xFE51, 0xFE53, 0xFE55, 0xFE57, 0xFE59, 0xFE5C,
     0xFE5E, 0xFE60, 0xFE62, 0xFE64},
    {0xFE67, 0xFE69, 0xFE6B, 0xFE6D, 0xFE6F, 0xFE72, 0xFE74, 0xFE76, 0xFE79, 0xFE7B, 0xFE7D, 0xFE7F,
     0xFE82, 0xFE84, 0xFE86, 0xFE89},
    {0xFE8B, 0xFE8D, 0xFE90, 0xFE92, 0xFE95, 0xFE97, 0xFE99, 0xFE9C, 0xFE9E, 0xFEA1, 0xFEA3, 0xFEA5,
     0xFEA8, 0xFEAA, 0xFEAD, 0xFEAF},
}};

inline constexpr std::array<uint8_t, SemitoneCount> BlockOfSemitone = [] {
  std::array<uint8_t, SemitoneCount> blocks{};
  for (uint16_t s = 0; s < SemitoneCount; ++s) blocks[s] = static_cast<uint8_t>(s / 12);
  return blocks;
}();

inline constexpr std::array<uint8_t, SemitoneCount> NoteOfSemitone = [] {
  std::array<uint8_t, SemitoneCount> notes{};
  for (uint16_t s = 0; s < SemitoneCount; ++s) notes[s] = static_cast<uint8_t>(s % 12);
  return notes;
}();

// The F-number (bits 0-9) and block that play `sixteenths` (1/16 semitone above semitone 0,
// clamped to the table's range).
struct ChipPitch {
  uint16_t fnumber;
  uint8_t block;
};

constexpr ChipPitch chipPitchOf(int sixteenths) {
  sixteenths = sixteenths < 0 ? 0 : sixteenths > HighestSixteenth ? HighestSixteenth : sixteenths;
  const int semitone = sixteenths / 16;
  uint16_t entry = FNumberTable[NoteOfSemitone[semitone]][sixteenths % 16];
  int block = BlockOfSemitone[semitone] - ((entry & 0x8000) ? 0 : 1);
  if (block < 0) {
    block = 0;
    entry = static_cast<uint16_t>(entry >> 1);  // the lowest octave, half as fine
  }
  return {static_cast<uint16_t>(entry & 0x3FF), static_cast<uint8_t>(block)};
}

}  // namespace adlib
