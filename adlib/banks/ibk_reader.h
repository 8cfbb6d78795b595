#pragma once
// Creative's instrument bank (IBK files): the signature "IBK" and 1Ah, 128 instruments of 16 bytes
// (the register images of an SBI instrument, laid out as a CMF file's), then their names, 9 bytes
// each. The bank has no drums: the percussion channel keeps the built-in bank's.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "adlib/banks/loaded_bank.h"
#include "adlib/instruments.h"

namespace adlib::banks {

namespace ibk {
inline constexpr std::string_view Signature{"IBK\x1A", 4};
inline constexpr size_t InstrumentCount = 128;
inline constexpr size_t InstrumentSize = CmfInstrumentSize;
inline constexpr size_t NameSize = 9;
inline constexpr size_t NamesOffset = Signature.size() + InstrumentCount * InstrumentSize;
inline constexpr size_t FileSize = NamesOffset + InstrumentCount * NameSize;
}  // namespace ibk

bool isIbk(std::span<const uint8_t> bytes);

// The bank of an IBK file; refused when the file is shorter than its instruments and names. Of
// each instrument the bytes a CMF instrument uses count (its first 11); the SBI's percussion
// voice, transposition and drum pitch bytes are not read.
BankReading readIbk(std::span<const uint8_t> bytes);

}  // namespace adlib::banks
