#pragma once
// The AdLib composer's instrument bank (BNK files). A 28-byte header: version (two bytes), the
// signature "ADLIB-", the count of names in use and of instruments (little-endian words), the
// offsets of the name list and of the instrument data (little-endian double words), 8 padding
// bytes. A name entry (12 bytes): the index of its instrument's data (a word), a flag byte, the
// name (9 bytes, NUL-terminated). An instrument (30 bytes): a percussive flag, a rhythm voice
// number, the modulator's and the carrier's 13 parameters in the driver's record order, the two
// waveforms.
//
// The instruments are programs 0 to 127 in the order of their data; programs beyond the bank's
// count play the default instrument, and the drums are the built-in bank's.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "adlib/banks/loaded_bank.h"

namespace adlib::banks {

namespace bnk {
inline constexpr std::string_view Signature = "ADLIB-";
inline constexpr size_t SignatureOffset = 2;
inline constexpr size_t UsedCountOffset = 8;
inline constexpr size_t InstrumentCountOffset = 10;
inline constexpr size_t NameListOffsetOffset = 12;
inline constexpr size_t DataOffsetOffset = 16;
inline constexpr size_t HeaderSize = 28;
inline constexpr size_t NameEntrySize = 12;
inline constexpr size_t NameIndexOffset = 0;
inline constexpr size_t NameOffset = 3;
inline constexpr size_t NameSize = 9;
inline constexpr size_t InstrumentSize = 30;
inline constexpr size_t ModulatorOffset = 2;
inline constexpr size_t CarrierOffset = ModulatorOffset + ParameterCount;
inline constexpr size_t WaveformsOffset = CarrierOffset + ParameterCount;
}  // namespace bnk

bool isBnk(std::span<const uint8_t> bytes);

// The bank of a BNK file; refused when its lists reach past the file, a name points at no
// instrument, or a parameter is beyond what the chip takes.
BankReading readBnk(std::span<const uint8_t> bytes);

}  // namespace adlib::banks
