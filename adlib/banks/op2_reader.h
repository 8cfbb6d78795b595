#pragma once
// The OPL2 General MIDI bank of DMX's games (OP2 files, the GENMIDI lump of a WAD): the signature
// "#OPL_II#", 175 instruments of 36 bytes (128 melodic, then the drums of keys 35 to 81), then
// their names, 32 bytes each.
//
// An instrument: flags (a little-endian word: bit 0 fixed pitch, bit 2 two voices), the second
// voice's fine tuning, the fixed note, then two voices of 16 bytes. A voice is its modulator (six
// bytes: register images 20h, 60h, 80h, E0h, the 40h image's KSL bits, the total level), the C0h
// image, its carrier (six bytes as the modulator's), an unused byte and the note offset (a
// signed little-endian word).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "adlib/banks/loaded_bank.h"

namespace adlib::banks {

namespace op2 {
inline constexpr std::string_view Signature = "#OPL_II#";
inline constexpr size_t InstrumentSize = 36;
inline constexpr size_t VoiceSize = 16;
inline constexpr size_t FlagsOffset = 0;
inline constexpr size_t FineTuneOffset = 2;
inline constexpr size_t FixedNoteOffset = 3;
inline constexpr size_t FirstVoiceOffset = 4;
inline constexpr size_t ModulatorOffset = 0;
inline constexpr size_t FeedbackOffset = 6;
inline constexpr size_t CarrierOffset = 7;
inline constexpr size_t NoteOffsetOffset = 14;
inline constexpr uint16_t FixedPitchFlag = 0x0001;
inline constexpr uint16_t TwoVoicesFlag = 0x0004;
inline constexpr size_t NamesOffset = Signature.size() + BankInstrumentCount * InstrumentSize;
inline constexpr size_t FileSize = NamesOffset + BankInstrumentCount * NameCapacity;
}  // namespace op2

bool isOp2(std::span<const uint8_t> bytes);

// The instrument record of one OP2 voice (16 bytes).
InstrumentRecord op2VoiceRecord(std::span<const uint8_t, op2::VoiceSize> voice);

// The bank of an OP2 file; refused when the file is shorter than its 175 instruments and names.
// Bytes after the names are ignored, as a lump padded by its WAD may have some.
BankReading readOp2(std::span<const uint8_t> bytes);

}  // namespace adlib::banks
