#include "adlib/banks/loaded_bank.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "adlib/banks/bnk_reader.h"
#include "adlib/banks/gtl_reader.h"
#include "adlib/banks/ibk_reader.h"
#include "adlib/banks/op2_reader.h"
#include "adlib/banks/tmb_reader.h"
#include "adlib/banks/wopl_reader.h"

namespace adlib::banks {

void LoadedBank::setName(size_t index, std::string_view name) {
  name = name.substr(0, std::min(name.find('\0'), NameCapacity));
  std::array<char, NameCapacity>& text = nameText[index];
  text.fill('\0');
  // The panel draws only printable ASCII; anything else shows as a blank.
  std::ranges::transform(name, text.begin(), [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 0x20 && code < 0x7F ? c : ' ';
  });
  instrument(index).name = std::string_view(text.data(), name.size());
}

bool hasSignature(std::span<const uint8_t> bytes, std::string_view signature, size_t at) {
  return bytes.size() >= at && bytes.size() - at >= signature.size() &&
         std::memcmp(bytes.data() + at, signature.data(), signature.size()) == 0;
}

std::string instrumentLabel(size_t index) {
  if (index < BankMelodicCount) return "instrument " + std::to_string(index);
  return "drum of key " + std::to_string(FirstDrumKey + index - BankMelodicCount);
}

BankReading readBankFile(std::span<const uint8_t> bytes) {
  if (isOp2(bytes)) return readOp2(bytes);
  if (isIbk(bytes)) return readIbk(bytes);
  if (isBnk(bytes)) return readBnk(bytes);
  if (isWopl(bytes)) return readWopl(bytes);
  // Neither has a signature; a TMB bank's first bytes are register images, which seldom make an
  // index whose every timbre lies past it within the file, so the stricter test goes first.
  if (isGtl(bytes)) return readGtl(bytes);
  if (isTmb(bytes)) return readTmb(bytes);
  return BankReading::refused(
      "not a bank PLOVEN reads (DMX OP2, Creative IBK, AdLib BNK or WOPL, known by their first "
      "bytes; a Global Timbre Library, known by its index; an Apogee TMB, known by its 3328 "
      "bytes)");
}

}  // namespace adlib::banks
