/*
 * Turns an IBK file into a bank of one-voice instruments. Signature and size are settled before
 * the loop, so the loop can cut instruments and names out of the bytes without checking bounds
 * again.
 */
#include "adlib/banks/ibk_reader.h"

#include <string>

namespace adlib::banks {

bool isIbk(std::span<const uint8_t> bytes) {
  return hasSignature(bytes, ibk::Signature);
}

BankReading readIbk(std::span<const uint8_t> bytes) {
  if (!isIbk(bytes)) return BankReading::refused("no \"IBK\" signature");
  if (bytes.size() < ibk::FileSize) {
    return BankReading::refused("cut short: " + std::to_string(bytes.size()) + " bytes of the " +
                                std::to_string(ibk::FileSize) +
                                " that 128 instruments and their names take");
  }
  auto bank = std::make_unique<LoadedBank>();
  bank->takeBuiltInDrums();
  for (size_t program = 0; program < ibk::InstrumentCount; ++program) {
    // Program 5 is read from byte 4 + 5 · 16 = 84, and its name from byte 2052 + 5 · 9 = 2097.
    const auto sbi = bytes.subspan(ibk::Signature.size() + program * ibk::InstrumentSize)
                         .first<ibk::InstrumentSize>();
    InstrumentRecord record{};
    decodeCmfInstrument(sbi, record);
    bank->instruments.melodic[program] = melodicInstrument(record);
    const auto name = bytes.subspan(ibk::NamesOffset + program * ibk::NameSize, ibk::NameSize);
    // Must follow the assignment above, which replaces the whole instrument, its name included.
    bank->setName(program,
                  std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
  }
  return {std::move(bank), {}};
}

}  // namespace adlib::banks
