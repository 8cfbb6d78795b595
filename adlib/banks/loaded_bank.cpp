#include "adlib/banks/loaded_bank.h"

#include <algorithm>

#include "adlib/banks/bnk_reader.h"
#include "adlib/banks/ibk_reader.h"
#include "adlib/banks/op2_reader.h"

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

BankReading readBankFile(std::span<const uint8_t> bytes) {
  if (isOp2(bytes)) return readOp2(bytes);
  if (isIbk(bytes)) return readIbk(bytes);
  if (isBnk(bytes)) return readBnk(bytes);
  return BankReading::refused(
      "not a bank PLOVEN reads (DMX OP2, Creative IBK or AdLib BNK, known by their first bytes)");
}

}  // namespace adlib::banks
