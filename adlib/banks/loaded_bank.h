#pragma once
// A bank read from a file: the instruments in the driver's bank records and the names they carry.
// Each bank format has a reader of its own (op2_reader.h, ibk_reader.h, bnk_reader.h,
// wopl_reader.h, tmb_reader.h, gtl_reader.h); every reader either gives a whole bank or refuses the
// file with what is wrong, so nothing ever plays with half a bank. A format without drums keeps the
// built-in bank's for the percussion channel.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "adlib/genmidi_bank.h"

namespace adlib::banks {

// The longest instrument name a bank file holds (OP2: 32 bytes, NUL-terminated or not).
inline constexpr size_t NameCapacity = 32;
inline constexpr size_t BankInstrumentCount = BankMelodicCount + BankDrumCount;
// The furthest a voice's note offset can move a key and leave any key on MIDI's keyboard.
inline constexpr int NoteOffsetLimit = 127;
inline constexpr int MidiNoteMaximum = 127;

// The instruments' names live beside them, so a bank is neither copied nor moved: it is made
// once on the heap and handed on whole.
struct LoadedBank {
  LoadedBank() = default;
  LoadedBank(const LoadedBank&) = delete;
  LoadedBank& operator=(const LoadedBank&) = delete;

  InstrumentBank instruments{};
  // Melodic instruments first, then the drums, as the instruments' name views point.
  std::array<std::array<char, NameCapacity>, BankInstrumentCount> nameText{};

  // Stores `name` (cut to NameCapacity) as the name of instrument `index` (drums after the
  // melodic ones).
  void setName(size_t index, std::string_view name);
  // The built-in bank's drums, for a format that has none.
  void takeBuiltInDrums() { instruments.drums = GenmidiBank.drums; }
  BankInstrument& instrument(size_t index) {
    return index < BankMelodicCount ? instruments.melodic[index]
                                    : instruments.drums[index - BankMelodicCount];
  }
};

// A melodic instrument of one voice, in tune, that plays the key it is given.
constexpr BankInstrument melodicInstrument(const InstrumentRecord& record) {
  return {false, false, 0, InTune, {record, 0}, {record, 0}, {}};
}

// Whether `bytes` holds `signature` at `at`. The bytes are compared by memcmp, whose arguments a
// fuzzer sees, so that it finds each format's signature.
bool hasSignature(std::span<const uint8_t> bytes, std::string_view signature, size_t at = 0);

// How a refusal names instrument `index` (drums after the melodic ones): "instrument 5", "drum of
// key 40".
std::string instrumentLabel(size_t index);

// A reader's answer: the whole bank, or nothing and what is wrong with the file.
struct BankReading {
  std::unique_ptr<LoadedBank> bank;
  std::string problem;  // empty when `bank` holds the bank

  static BankReading refused(std::string problem) { return {nullptr, std::move(problem)}; }
};

// The bank in `bytes`, by the format its first bytes name; a file without a signature is read as a
// Global Timbre Library when it starts with a well-formed index, else as a TMB bank by its size.
BankReading readBankFile(std::span<const uint8_t> bytes);

}  // namespace adlib::banks
