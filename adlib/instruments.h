#pragma once
// Instruments and patch maps: the patch-table layout, the default instrument, the decoding of a CMF
// file's 16-byte instruments and the AdLib sequencer-specific commands. The Driver entries of this
// unit (instruments.cpp): AdlibSetInstrument, AdlibProgramChange, LoadCmfInstrument,
// AdlibSelectPatchMap, AdlibSequencerEvent.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "adlib/adlib.h"

namespace adlib {

inline constexpr size_t ProgramCount = 128;
inline constexpr size_t PatchNameLength = 20;
inline constexpr size_t TableNameLength = 16;

// A named instrument: the name in ASCII, padded with blanks, then its record.
struct PatchRecord {
  std::array<char, PatchNameLength> name;
  InstrumentRecord instrument;
};
static_assert(sizeof(PatchRecord) == 48);
static_assert(offsetof(PatchRecord, name) == 0);
static_assert(offsetof(PatchRecord, instrument) == 20);

// A patch table: a 32-byte header (table name padded with blanks, the record size as a
// little-endian word, zeros) and one record per program.
struct PatchBank {
  std::array<char, TableNameLength> tableName;
  uint16_t recordSize;
  std::array<uint8_t, 14> reserved;
  std::array<PatchRecord, ProgramCount> records;
};
static_assert(sizeof(PatchBank) == 6176);
static_assert(offsetof(PatchBank, tableName) == 0);
static_assert(offsetof(PatchBank, recordSize) == 16);
static_assert(offsetof(PatchBank, reserved) == 18);
static_assert(offsetof(PatchBank, records) == 32);

// The two tables back to back, General MIDI first, as the driver keeps them in machine memory.
struct PatchTables {
  PatchBank generalMidi;
  PatchBank mt32;
};
static_assert(offsetof(PatchTables, mt32) == 6176);
static_assert(sizeof(PatchTables) == 2 * 6176);

namespace patch_map {
inline constexpr uint16_t GeneralMidi = 0;
inline constexpr uint16_t Mt32 = 1;
inline constexpr uint16_t InstalledBank = 2;  // the bank a file gave (Driver::installBank)
}  // namespace patch_map

// The piano that every voice has after a mode switch.
inline constexpr InstrumentRecord DefaultInstrument = {
    {1, 1, 3, 15, 5, 0, 1, 3, 15, 0, 0, 0, 1}, {0, 1, 1, 15, 7, 0, 2, 4, 0, 0, 0, 1, 0}, 0, 0};

// A CMF instrument: 16 bytes of register images, of which the first 11 count.
inline constexpr size_t CmfInstrumentSize = 16;
inline constexpr uint16_t NoCmfInstruments = 0xFFFF;

// Fills `record` from a CMF instrument; operator 2's feedback and connection are left as they were.
constexpr void decodeCmfInstrument(std::span<const uint8_t, CmfInstrumentSize> cmf,
                                   InstrumentRecord& record) {
  const auto set = [](InstrumentRecord::Operator& op, Parameter parameter, int value) {
    op[InstrumentRecord::index(parameter)] = static_cast<uint8_t>(value);
  };
  const auto characteristic = [&set](InstrumentRecord::Operator& op, uint8_t image) {
    set(op, Parameter::Multiple, image & 0x0F);
    set(op, Parameter::Ksr, image >> 4 & 1);
    set(op, Parameter::Sustaining, image >> 5 & 1);
    set(op, Parameter::Vibrato, image >> 6 & 1);
    set(op, Parameter::Am, image >> 7 & 1);
  };
  const auto levels = [&set](InstrumentRecord::Operator& op, uint8_t image) {
    set(op, Parameter::TotalLevel, image & 0x3F);
    set(op, Parameter::Ksl, image >> 6);
  };
  const auto attackDecay = [&set](InstrumentRecord::Operator& op, uint8_t image) {
    set(op, Parameter::Decay, image & 0x0F);
    set(op, Parameter::Attack, image >> 4);
  };
  const auto sustainRelease = [&set](InstrumentRecord::Operator& op, uint8_t image) {
    set(op, Parameter::Release, image & 0x0F);
    set(op, Parameter::SustainLevel, image >> 4);
  };
  characteristic(record.operator1, cmf[0]);
  characteristic(record.operator2, cmf[1]);
  levels(record.operator1, cmf[2]);
  levels(record.operator2, cmf[3]);
  attackDecay(record.operator1, cmf[4]);
  attackDecay(record.operator2, cmf[5]);
  sustainRelease(record.operator1, cmf[6]);
  sustainRelease(record.operator2, cmf[7]);
  record.waveform1 = cmf[8] & 0x03;
  record.waveform2 = cmf[9] & 0x03;
  set(record.operator1, Parameter::Connection, 1 - (cmf[10] & 1));
  set(record.operator1, Parameter::Feedback, cmf[10] >> 1 & 0x07);
}

// The AdLib sequencer-specific commands: a big-endian command word (only its low byte counts),
// then the arguments.
namespace sequencer_command {
inline constexpr uint8_t LoadInstrument = 1;  // voice, 28-byte instrument record
inline constexpr uint8_t SetMode = 2;         // 0 melodic, anything else percussive
inline constexpr uint8_t SetBendRange = 3;    // semitones 0 to 12
inline constexpr size_t CommandLength = 2;
inline constexpr size_t WithOneByte = CommandLength + 1;
inline constexpr size_t WithInstrument = WithOneByte + sizeof(InstrumentRecord);
}  // namespace sequencer_command

}  // namespace adlib
