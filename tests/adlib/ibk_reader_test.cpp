/*
 * Writes IBK banks in memory and checks that their instruments and names come back as programs,
 * with the drums taken from the built-in bank. The format has one fixed size, so the refusal test
 * needs nothing but shorter files.
 */
#include "adlib/banks/ibk_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "adlib/banks/loaded_bank.h"
#include "adlib/genmidi_bank.h"
#include "tests/support/bank_files.h"

namespace adlib::test {
namespace {

using test_support::NamedRecord;

struct ReadCase {
  size_t program;
  NamedRecord written;
  std::string_view expectedName;
};

// Takes the first and last programs to catch a shifted table. EIGHTCHR leaves one of a name's nine
// bytes for the NUL.
const ReadCase ReadCases[] = {
    {0, {test_support::TellingRecord, "PIANO1"}, "PIANO1"},
    {1, {test_support::OtherRecord, "EIGHTCHR"}, "EIGHTCHR"},
    {127, {test_support::TellingRecord, ""}, ""},
};

TEST(IbkReader, ReadsEachInstrumentAsWrittenWithTheBuiltInDrums) {
  std::map<size_t, NamedRecord> instruments;
  for (const ReadCase& c : ReadCases) instruments[c.program] = c.written;
  std::vector<uint8_t> file = test_support::ibkFile(instruments);
  // The size is 4 + 128 * 16 + 128 * 9 = 3204 bytes; it is checked before a name is patched at a
  // computed offset.
  ASSERT_EQ(file.size(), banks::ibk::FileSize);
  // A name that fills its 9 bytes with no NUL.
  std::fill_n(file.begin() + banks::ibk::NamesOffset + 5 * banks::ibk::NameSize, 9, 'N');
  const banks::BankReading reading = banks::readBankFile(file);
  ASSERT_NE(reading.bank, nullptr) << reading.problem;
  for (const ReadCase& c : ReadCases) {
    SCOPED_TRACE(c.program);
    const BankInstrument& read = reading.bank->instruments.melodic[c.program];
    EXPECT_EQ(read.first.record, c.written.record);
    EXPECT_EQ(read.first.noteOffset, 0);
    EXPECT_FALSE(read.fixedPitch);
    EXPECT_FALSE(read.twoVoices);
    EXPECT_EQ(read.name, c.expectedName);
  }
  // The reader has to stop after nine characters by itself, as a search for the NUL alone would
  // run on into the name of program 6.
  EXPECT_EQ(reading.bank->instruments.melodic[5].name, "NNNNNNNNN");
  EXPECT_EQ(reading.bank->instruments.drums[0].first.record, GenmidiBank.drums[0].first.record);
  EXPECT_EQ(reading.bank->instruments.drums[0].name, GenmidiBank.drums[0].name);
}

TEST(IbkReader, RefusesACutFileWithItsReason) {
  // The cuts leave the first four bytes alone, then all the instruments without names (4 + 2048 =
  // 2052), then everything but the last byte.
  const struct {
    size_t length;
    std::string_view problem;
  } cases[] = {
      {4, "cut short: 4 bytes of the 3204 that 128 instruments and their names take"},
      {banks::ibk::NamesOffset, "cut short: 2052 bytes of the 3204"},
      {banks::ibk::FileSize - 1, "cut short: 3203 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> file = test_support::ibkFile({});
    file.resize(c.length);
    const banks::BankReading reading = banks::readBankFile(file);
    EXPECT_EQ(reading.bank, nullptr);
    EXPECT_NE(reading.problem.find(c.problem), std::string::npos) << reading.problem;
  }
}

}  // namespace
}  // namespace adlib::test
