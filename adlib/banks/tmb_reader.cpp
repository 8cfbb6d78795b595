/*
 * Reads a headerless TMB bank, whose exact size is the one check that keeps every later read in
 * bounds. One lambda decodes a record and its signed byte; the melodic loop takes that byte as a
 * note offset, the drum loop as the key to play.
 */
#include "adlib/banks/tmb_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "adlib/instruments.h"

namespace adlib::banks {

bool isTmb(std::span<const uint8_t> bytes) {
  return bytes.size() == tmb::FileSize;
}

BankReading readTmb(std::span<const uint8_t> bytes) {
  if (!isTmb(bytes)) {
    return BankReading::refused(std::to_string(bytes.size()) +
                                " bytes, where a TMB bank is 3328 (256 instruments of 13)");
  }
  auto bank = std::make_unique<LoadedBank>();
  const auto read = [&bytes](size_t record) {
    const auto instrument = bytes.subspan(record * tmb::InstrumentSize, tmb::InstrumentSize);
    // The CMF decoder takes a longer array than the 11 register bytes stored here; the rest stays
    // zero.
    std::array<uint8_t, CmfInstrumentSize> cmf{};
    std::copy_n(instrument.begin(), tmb::RegistersSize, cmf.begin());
    InstrumentRecord out{};
    decodeCmfInstrument(cmf, out);
    return std::pair{melodicInstrument(out), static_cast<int8_t>(instrument[tmb::TransposeOffset])};
  };
  for (size_t program = 0; program < BankMelodicCount; ++program) {
    auto [instrument, transpose] = read(program);
    // Only -128 can fail: a signed byte never exceeds 127.
    if (transpose < -NoteOffsetLimit) {
      return BankReading::refused(instrumentLabel(program) + " moves its notes by " +
                                  std::to_string(transpose) + " semitones");
    }
    instrument.first.noteOffset = transpose;
    bank->instruments.melodic[program] = instrument;
  }
  for (size_t drum = 0; drum < BankDrumCount; ++drum) {
    // Skips the melodic records and the keys below the first drum: key 35 is record 128 + 35 =
    // 163, at byte 2119.
    auto [instrument, key] = read(tmb::MelodicCount + FirstDrumKey + drum);
    // A key byte of 80h or more reads as negative, so this one test also catches keys above 127.
    if (key < 0) {
      return BankReading::refused(instrumentLabel(BankMelodicCount + drum) + " plays key " +
                                  std::to_string(key) + ", off MIDI's 0 to 127");
    }
    instrument.fixedPitch = true;
    instrument.fixedNote = static_cast<uint8_t>(key);
    bank->instruments.drums[drum] = instrument;
  }
  return {std::move(bank), {}};
}

}  // namespace adlib::banks
