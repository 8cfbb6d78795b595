#pragma once
// The Apogee sound system's timbre bank (TMB files): no header, 256 instruments of 13 bytes, 128
// melodic and then 128 drums, one for each key. An instrument is the first 11 bytes of an SBI
// instrument (the register images, as a CMF file's), a signed transposition and a velocity
// offset. A melodic instrument's transposition moves its notes; a drum's is the key it plays.
// Without a signature, the file is known by its exact size.

#include <cstddef>
#include <cstdint>
#include <span>

#include "adlib/banks/loaded_bank.h"

namespace adlib::banks {

namespace tmb {
inline constexpr size_t InstrumentSize = 13;
inline constexpr size_t MelodicCount = 128;
inline constexpr size_t DrumCount = 128;  // one per key; keys 35 to 81 are read
inline constexpr size_t RegistersSize = 11;
inline constexpr size_t TransposeOffset = 11;
inline constexpr size_t FileSize = (MelodicCount + DrumCount) * InstrumentSize;
}  // namespace tmb

bool isTmb(std::span<const uint8_t> bytes);

// The bank of a TMB file; refused when the file is not 3328 bytes long, a transposition moves a
// note by 128 semitones or a drum's key is negative. The velocity offsets are not read.
BankReading readTmb(std::span<const uint8_t> bytes);

}  // namespace adlib::banks
