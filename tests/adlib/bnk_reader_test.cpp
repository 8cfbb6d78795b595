/*
 * Builds small BNK banks in memory, some intact and some damaged, and checks what readBankFile
 * makes of them. A read ends in one of two ways: a non-null bank holding the instruments, or a
 * null bank with the reason in `problem`, which is why a failed read prints that text. The damage
 * cases patch fixed byte offsets, which hold only for the three entries of Written.
 */
#include "adlib/banks/bnk_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "adlib/banks/loaded_bank.h"
#include "adlib/genmidi_bank.h"
#include "adlib/instruments.h"
#include "tests/support/bank_files.h"

namespace adlib::test {
namespace {

using test_support::NamedRecord;

// Names out of alphabetical order, so a name list read in its own order would misplace them.
const std::vector<NamedRecord> Written = {
    {test_support::TellingRecord, "ZITHER"},
    {test_support::OtherRecord, "BASS1"},
    {test_support::TellingRecord, "MIDDLE"},
};

// Programs are numbered by position in the data: ZITHER is written first and must come back as
// program 0, although BASS1 sorts before it.
TEST(BnkReader, ReadsTheInstrumentsInDataOrderAsWritten) {
  const banks::BankReading reading = banks::readBankFile(test_support::bnkFile(Written));
  ASSERT_NE(reading.bank, nullptr) << reading.problem;
  for (size_t program = 0; program < Written.size(); ++program) {
    SCOPED_TRACE(program);
    const BankInstrument& read = reading.bank->instruments.melodic[program];
    EXPECT_EQ(read.first.record, Written[program].record);
    EXPECT_EQ(read.name, Written[program].name);
    EXPECT_FALSE(read.fixedPitch);
  }
  // Beyond the bank's instruments: the default instrument, unnamed; the drums are built in.
  EXPECT_EQ(reading.bank->instruments.melodic[3].first.record, DefaultInstrument);
  EXPECT_EQ(reading.bank->instruments.melodic[127].name, "");
  EXPECT_EQ(reading.bank->instruments.drums[46].name, GenmidiBank.drums[46].name);
}

// Entry 127 differs from its neighbours, so it shows that the last program that fits is read from
// its own place. Entries 128 and 129 must be dropped without failing the read.
TEST(BnkReader, ReadsTheFirst128OfALargerBank) {
  std::vector<NamedRecord> many(130, {test_support::OtherRecord, "X"});
  many[127] = {test_support::TellingRecord, "LAST"};
  const banks::BankReading reading = banks::readBankFile(test_support::bnkFile(many));
  ASSERT_NE(reading.bank, nullptr) << reading.problem;
  EXPECT_EQ(reading.bank->instruments.melodic[127].first.record, test_support::TellingRecord);
  EXPECT_EQ(reading.bank->instruments.melodic[127].name, "LAST");
}

// `spoil` changes a good file in place, and `problem` is the part of the refusal text that must
// then appear.
struct DamageCase {
  std::string_view what;
  void (*spoil)(std::vector<uint8_t>& file);
  std::string_view problem;
};

// The first instrument's data starts after the header and the three names.
constexpr size_t FirstData = 28 + 3 * 12;

// An instrument takes 30 bytes: operator 1's 13 fields from byte 2, operator 2's from byte 15, the
// waveforms from byte 28. The whole file is 64 + 3 * 30 = 154 bytes, so 153 after pop_back.
// Setting byte 14 to 1 adds 65536 to the name list's offset of 28, which gives 65564.
const DamageCase DamageCases[] = {
    {"the header cut", [](std::vector<uint8_t>& file) { file.resize(20); },
     "cut short: 20 bytes, less than its 28-byte header"},
    {"no instruments", [](std::vector<uint8_t>& file) { file[10] = file[8] = 0; },
     "holds no instruments"},
    {"more names in use than instruments", [](std::vector<uint8_t>& file) { file[8] = 4; },
     "4 names in use of 3 instruments"},
    {"the data cut", [](std::vector<uint8_t>& file) { file.pop_back(); },
     "its 3 instruments at byte 64 reach past the file's 153 bytes"},
    {"the name list beyond the file", [](std::vector<uint8_t>& file) { file[14] = 1; },
     "its list of 3 names at byte 65564 reaches past"},
    {"a name pointing at no instrument", [](std::vector<uint8_t>& file) { file[28 + 12] = 3; },
     "name 1 points at instrument 3 of 3"},
    {"a total level beyond 63", [](std::vector<uint8_t>& file) { file[FirstData + 2 + 8] = 64; },
     "instrument 0: modulator total level 64, beyond 63"},
    {"a carrier attack beyond 15",
     [](std::vector<uint8_t>& file) { file[FirstData + 30 + 2 + 13 + 3] = 16; },
     "instrument 1: carrier attack 16, beyond 15"},
    {"a waveform beyond 3", [](std::vector<uint8_t>& file) { file[FirstData + 2 * 30 + 28] = 4; },
     "instrument 2: a waveform beyond 3"},
};

TEST(BnkReader, RefusesADamagedFileWithItsReason) {
  for (const DamageCase& c : DamageCases) {
    SCOPED_TRACE(std::string(c.what));
    // A fresh file for each case keeps the damage from adding up.
    std::vector<uint8_t> file = test_support::bnkFile(Written);
    c.spoil(file);
    const banks::BankReading reading = banks::readBankFile(file);
    EXPECT_EQ(reading.bank, nullptr);
    EXPECT_NE(reading.problem.find(c.problem), std::string::npos) << reading.problem;
  }
}

// The reader must not range-check operator 2's feedback, which the chip never gets: 200 is far
// beyond the chip's largest feedback, 7, and still comes back unchanged.
TEST(BnkReader, TakesTheCarriersUnheardFieldsAsTheyAre) {
  std::vector<NamedRecord> one = {{test_support::OtherRecord, "A"}};
  one[0].record.operator2[InstrumentRecord::index(Parameter::Feedback)] = 200;
  const banks::BankReading reading = banks::readBankFile(test_support::bnkFile(one));
  ASSERT_NE(reading.bank, nullptr) << reading.problem;
  EXPECT_EQ(reading.bank->instruments.melodic[0].first.record, one[0].record);
}

}  // namespace
}  // namespace adlib::test
