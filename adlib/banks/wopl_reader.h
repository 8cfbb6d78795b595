#pragma once
// The OPL3 MIDI bank of libADLMIDI (WOPL files, versions 1 to 3). A 19-byte header: the signature
// "WOPL3-BANK" and a NUL, the version (a little-endian word), the counts of melodic and of
// percussion banks (big-endian words), global flags and a volume model (a byte each). From version
// 2, 34 bytes of name and MIDI bank number per bank, the melodic ones first. Then 128 instruments
// per bank, the melodic banks first, of 62 bytes (66 from version 3, which adds two delays).
//
// An instrument: its name (32 bytes, NUL-terminated), the two voices' key offsets (big-endian
// signed words), a velocity offset, the second voice's detune, the key a drum plays (0: the key
// struck), flags (bits 0 and 1: four operators, two voices), the two voices' C0h images, then four
// operators of five register images (20h, 40h, 60h, 80h, E0h): the first voice's carrier and
// modulator, then the second voice's.
//
// The first melodic bank gives programs 0 to 127 and the first percussion bank the drums, an
// instrument for each key; a bank without percussion keeps the built-in drums. Each instrument
// plays its first voice, a four-operator or two-voice one too, with the first key offset; an
// instrument flagged blank plays its registers as they are.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "adlib/banks/loaded_bank.h"

namespace adlib::banks {

namespace wopl {
inline constexpr std::string_view Signature{"WOPL3-BANK\0", 11};
inline constexpr size_t VersionOffset = 11;
inline constexpr size_t MelodicBanksOffset = 13;
inline constexpr size_t PercussionBanksOffset = 15;
inline constexpr size_t HeaderSize = 19;
inline constexpr uint16_t FirstVersion = 1;
inline constexpr uint16_t LastVersion = 3;
inline constexpr uint16_t FirstVersionWithBankNames = 2;
inline constexpr uint16_t FirstVersionWithDelays = 3;
inline constexpr size_t BankNameSize = 34;
inline constexpr size_t InstrumentsPerBank = 128;
inline constexpr size_t InstrumentSize = 62;
inline constexpr size_t DelaysSize = 4;
inline constexpr size_t NameOffset = 0;
inline constexpr size_t KeyOffsetOffset = 32;
inline constexpr size_t DrumKeyOffset = 38;
inline constexpr size_t FeedbackOffset = 40;
inline constexpr size_t CarrierOffset = 42;
inline constexpr size_t ModulatorOffset = 47;
}  // namespace wopl

bool isWopl(std::span<const uint8_t> bytes);

// The bank of a WOPL file; refused when its version is not 1 to 3, it has no melodic bank, it is
// shorter than its banks, or a key offset or a drum's key leaves MIDI's keyboard. Bytes after the
// banks are ignored.
BankReading readWopl(std::span<const uint8_t> bytes);

}  // namespace adlib::banks
