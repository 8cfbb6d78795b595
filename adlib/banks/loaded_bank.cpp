#include "adlib/banks/loaded_bank.h"

#include <algorithm>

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
  return BankReading::refused("not a bank PLOVEN reads (an OP2 file starts \"#OPL_II#\")");
}

}  // namespace adlib::banks
