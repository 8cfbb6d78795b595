/*
 * Turns the bytes of a BNK file into a LoadedBank, or into a refusal that says what is wrong.
 * readBnk first proves that both lists lie within the file, because the small readers check no
 * bounds. It then fills the bank with default instruments and the built-in drums, overwrites the
 * programs the file has, and walks the name list, whose entries point back at instruments by index
 * and may come in another order. A refusal at any step drops the bank built so far.
 */
#include "adlib/banks/bnk_reader.h"

#include <algorithm>
#include <array>
#include <string>

#include "adlib/instruments.h"

namespace adlib::banks {

namespace {

// The largest value of each parameter, in the record's order.
constexpr std::array<uint8_t, ParameterCount> ParameterMaximum = {3,  15, 7, 15, 15, 1, 15,
                                                                  15, 63, 1, 1,  1,  1};
// Looked up with the same index as ParameterMaximum, so both must keep the order of Parameter.
constexpr std::array<std::string_view, ParameterCount> ParameterName = {
    "key scale level", "multiple",    "feedback", "attack",  "sustain level", "sustaining", "decay",
    "release",         "total level", "AM",       "vibrato", "KSR",           "connection"};
constexpr uint8_t WaveformMaximum = 3;

// Little-endian whatever the host's byte order: 34h 12h gives 1234h. The caller must know that `at
// + 1` is inside the span.
uint16_t read16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t read32(std::span<const uint8_t> bytes, size_t at) {
  // The low word comes first. The high word is widened before the shift, as a uint16_t would be
  // promoted to a signed int and could overflow it.
  return uint32_t{read16(bytes, at)} | uint32_t{read16(bytes, at + 2)} << 16;
}

// The parameters of one operator, or what is out of range; the carrier's feedback and connection
// never reach the chip and are taken as they are.
std::string readOperator(std::span<const uint8_t> bytes, bool isModulator,
                         InstrumentRecord::Operator& op) {
  for (size_t i = 0; i < ParameterCount; ++i) {
    const auto parameter = static_cast<Parameter>(i);
    // A feedback of 9 is thus refused in a modulator, whose limit is 7, and accepted in a carrier.
    const bool heard =
        isModulator || (parameter != Parameter::Feedback && parameter != Parameter::Connection);
    if (heard && bytes[i] > ParameterMaximum[i]) {
      return std::string(isModulator ? "modulator " : "carrier ") + std::string(ParameterName[i]) +
             " " + std::to_string(bytes[i]) + ", beyond " + std::to_string(ParameterMaximum[i]);
    }
    op[i] = bytes[i];
  }
  // An empty text means success. After a problem `op` is filled only up to the bad parameter, so
  // the caller must drop the record.
  return {};
}

}  // namespace

bool isBnk(std::span<const uint8_t> bytes) {
  return hasSignature(bytes, bnk::Signature, bnk::SignatureOffset);
}

BankReading readBnk(std::span<const uint8_t> bytes) {
  if (!isBnk(bytes)) return BankReading::refused("no \"ADLIB-\" signature");
  // The signature ends at byte 8, so a file can carry it and still be too short for the header
  // fields read next.
  if (bytes.size() < bnk::HeaderSize) {
    return BankReading::refused("cut short: " + std::to_string(bytes.size()) +
                                " bytes, less than its 28-byte header");
  }
  const uint16_t used = read16(bytes, bnk::UsedCountOffset);
  const uint16_t count = read16(bytes, bnk::InstrumentCountOffset);
  const uint32_t names = read32(bytes, bnk::NameListOffsetOffset);
  const uint32_t data = read32(bytes, bnk::DataOffsetOffset);
  if (count == 0) return BankReading::refused("holds no instruments");
  // The used count serves this check only; the name loop below runs over all `count` entries.
  if (used > count) {
    return BankReading::refused(std::to_string(used) + " names in use of " + std::to_string(count) +
                                " instruments");
  }
  const auto reachesPast = [&bytes](uint32_t offset, size_t size) {
    // The first test keeps the unsigned subtraction from wrapping. In a file of 100 bytes, offset
    // 120 fails there, while offset 90 with size 12 fails because only 10 bytes remain.
    return offset > bytes.size() || bytes.size() - offset < size;
  };
  if (reachesPast(names, size_t{count} * bnk::NameEntrySize)) {
    return BankReading::refused("its list of " + std::to_string(count) + " names at byte " +
                                std::to_string(names) + " reaches past the file's " +
                                std::to_string(bytes.size()) + " bytes");
  }
  if (reachesPast(data, size_t{count} * bnk::InstrumentSize)) {
    return BankReading::refused("its " + std::to_string(count) + " instruments at byte " +
                                std::to_string(data) + " reach past the file's " +
                                std::to_string(bytes.size()) + " bytes");
  }

  auto bank = std::make_unique<LoadedBank>();
  bank->takeBuiltInDrums();
  // Instruments past the last melodic program are neither loaded nor checked.
  const size_t programs = std::min<size_t>(count, BankMelodicCount);
  // Every program gets a sound and an empty name first, so those the file does not reach are still
  // playable.
  for (size_t program = 0; program < BankMelodicCount; ++program) {
    bank->instruments.melodic[program] = melodicInstrument(DefaultInstrument);
    bank->setName(program, "");
  }
  for (size_t program = 0; program < programs; ++program) {
    const auto instrument =
        bytes.subspan(data + program * bnk::InstrumentSize, bnk::InstrumentSize);
    InstrumentRecord record{};
    for (const bool isModulator : {true, false}) {
      // The span runs on to the instrument's end, but readOperator takes only 13 bytes: 2 to 14
      // for the modulator, 15 to 27 for the carrier.
      const std::string problem =
          readOperator(instrument.subspan(isModulator ? bnk::ModulatorOffset : bnk::CarrierOffset),
                       isModulator, isModulator ? record.operator1 : record.operator2);
      if (!problem.empty()) {
        return BankReading::refused("instrument " + std::to_string(program) + ": " + problem);
      }
    }
    record.waveform1 = instrument[bnk::WaveformsOffset];
    record.waveform2 = instrument[bnk::WaveformsOffset + 1];
    if (record.waveform1 > WaveformMaximum || record.waveform2 > WaveformMaximum) {
      return BankReading::refused("instrument " + std::to_string(program) +
                                  ": a waveform beyond 3");
    }
    bank->instruments.melodic[program] = melodicInstrument(record);
  }
  for (size_t entry = 0; entry < count; ++entry) {
    const auto name = bytes.subspan(names + entry * bnk::NameEntrySize, bnk::NameEntrySize);
    const uint16_t index = read16(name, bnk::NameIndexOffset);
    // Measured against the file's count and not `programs`: a name may belong to an instrument
    // that was not loaded, and is then passed over below.
    if (index >= count) {
      return BankReading::refused("name " + std::to_string(entry) + " points at instrument " +
                                  std::to_string(index) + " of " + std::to_string(count));
    }
    if (index < programs) {
      // The view spans all nine bytes, including the NUL and whatever follows it. If two entries
      // name one instrument, the later one stays.
      bank->setName(index, std::string_view(reinterpret_cast<const char*>(&name[bnk::NameOffset]),
                                            bnk::NameSize));
    }
  }
  return {std::move(bank), {}};
}

}  // namespace adlib::banks
