// The bank a file gave: installBank turns it into the patch table of devices 0 and 1 and keeps it
// whole for devices 2 and 3.

#include <algorithm>
#include <bit>

#include "adlib/banks/loaded_bank.h"
#include "adlib/genmidi_bank.h"
#include "adlib/instruments.h"
#include "adlib/patch_tables.h"
#include "platform/firmware/dos.h"
#include "platform/machine.h"

namespace adlib {

namespace {

template <size_t Width>
std::array<char, Width> blankPadded(std::string_view text) {
  std::array<char, Width> out;
  out.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), Width), out.begin());
  return out;
}

// Each melodic instrument's first voice as a named record, as the built-in tables were made.
PatchBank patchTableOf(const banks::LoadedBank& bank, std::string_view tableName) {
  PatchBank table{};
  table.tableName = blankPadded<TableNameLength>(tableName);
  table.recordSize = sizeof(PatchRecord);
  for (size_t program = 0; program < ProgramCount; ++program) {
    const BankInstrument& instrument = bank.instruments.melodic[program];
    table.records[program] = {blankPadded<PatchNameLength>(instrument.name),
                              instrument.first.record};
  }
  return table;
}

}  // namespace

int16_t Driver::installBank(std::unique_ptr<const banks::LoadedBank> bank,
                            std::string_view tableName) {
  const auto interruptsOff = holdInterrupts();
  if (bankTableInMemory_.isNull()) {
    constexpr auto paragraphs = static_cast<uint32_t>((sizeof(PatchBank) + 15) / 16);
    const uint16_t segment = machine_.dos().allocate(paragraphs);
    if (segment == 0) return Failure;
    bankTableInMemory_ = {0, segment};
    bankTable_ = std::make_unique<PatchBank>();
  }
  // The table is rewritten in place, so a map that selected the bank before now plays this one.
  *bankTable_ = patchTableOf(*bank, tableName);
  installedBank_ = std::move(bank);
  const auto bytes = std::bit_cast<std::array<uint8_t, sizeof(PatchBank)>>(*bankTable_);
  std::ranges::copy(bytes, machine_.memory().bytes(bankTableInMemory_, sizeof(PatchBank)).begin());
  return Success;
}

const InstrumentBank& Driver::sharedBank() const {
  if (installedBank_ && currentPatchTable_ == bankTable_.get()) return installedBank_->instruments;
  return GenmidiBank;
}

}  // namespace adlib
