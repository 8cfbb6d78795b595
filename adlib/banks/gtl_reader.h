#pragma once
// The Miles sound driver's Global Timbre Library (.AD and .OPL files). An index of 6-byte entries
// (a patch number, a bank number, the timbre's offset in the file as a little-endian double word),
// ended by a patch and a bank of FFh, then the timbres. A timbre: its length (a little-endian word
// counting itself: 14 for two operators, 25 for four), a signed transposition, the modulator's
// register images 20h, 40h, 60h, 80h, E0h, the C0h image, the carrier's five images, and for four
// operators the second pair's.
//
// Bank 0 holds the melodic programs and bank 127 the drums, by key; other banks are not played.
// Each timbre plays its first two operators, its notes moved by its transposition (a drum's key
// too). Programs the library lacks play the default instrument, keys it lacks the built-in drums.
// Without a signature, the file is known by a well-formed index: ended within the file, every
// timbre starting after it and within the file.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "adlib/banks/loaded_bank.h"

namespace adlib::banks {

namespace gtl {
inline constexpr size_t EntrySize = 6;
inline constexpr size_t EntryPatchOffset = 0;
inline constexpr size_t EntryBankOffset = 1;
inline constexpr size_t EntryTimbreOffset = 2;
inline constexpr uint8_t EndOfIndex = 0xFF;
inline constexpr size_t EndOfIndexSize = 2;
inline constexpr uint8_t MelodicBank = 0;
inline constexpr uint8_t DrumBank = 127;
inline constexpr size_t TwoOperatorTimbreSize = 14;
inline constexpr size_t TransposeOffset = 2;
inline constexpr size_t ModulatorOffset = 3;
inline constexpr size_t FeedbackOffset = 8;
inline constexpr size_t CarrierOffset = 9;
}  // namespace gtl

// What is wrong with the file's index; empty when it is well formed.
std::string gtlIndexProblem(std::span<const uint8_t> bytes);
bool isGtl(std::span<const uint8_t> bytes);

// The bank of a Global Timbre Library; refused when its index is not well formed, a timbre is
// shorter than two operators' or reaches past the file, or a transposition moves notes by 128
// semitones. Every timbre is checked, those of banks not played too.
BankReading readGtl(std::span<const uint8_t> bytes);

}  // namespace adlib::banks
