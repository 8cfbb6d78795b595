/*
 * Checks the reading of OP2 bank files. Files built in memory from field values must read back
 * unchanged, and spoiled copies must yield no bank and a stated reason. Freedoom's GENMIDI lump
 * must match the built-in bank instrument by instrument, and the last test moves the bank read
 * from it into the driver and inspects the patch table that results. The two tests that need the
 * WAD skip when it yields no lump.
 */
#include "adlib/banks/op2_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adlib/banks/loaded_bank.h"
#include "adlib/genmidi_bank.h"
#include "adlib/instruments.h"
#include "adlib/patch_tables.h"
#include "tests/adlib/adlib_fixture.h"
#include "tests/support/bank_files.h"

namespace adlib::test {
namespace {

using banks::BankReading;
using test_support::Op2InstrumentFields;

constexpr InstrumentRecord Telling = test_support::TellingRecord;
constexpr InstrumentRecord Other = test_support::OtherRecord;

// The fields serve twice, as input to the file builder and as the values expected back. Only the
// name has its own expectation, since reading can shorten it or replace a character.
struct ReadCase {
  std::string_view what;
  size_t index;  // drums after the 128 melodic instruments
  Op2InstrumentFields fields;
  std::string_view expectedName;
};

// Fields run flags, fine tune, fixed note, first voice, second voice, name. Index 174 is 128 + 46,
// the last of the 175 instruments. The index must differ between rows, because the test stores
// them in a map and a repeat would replace the earlier row.
const std::vector<ReadCase>& readCases() {
  static const std::vector<ReadCase> cases = {
      {"one voice", 0, {0, 128, 0, {Telling, 0}, {Other, 0}, "Grand Piano"}, "Grand Piano"},
      {"two voices detuned, an octave down",
       3,
       {0x0004, 130, 0, {Other, -12}, {Telling, 5}, "Honky"},
       "Honky"},
      {"a fixed drum", 128, {0x0001, 128, 60, {Telling, 0}, {Other, 0}, "Kick"}, "Kick"},
      {"a name filling its 32 bytes",
       174,
       {0, 128, 0, {Telling, 0}, {Other, 0}, std::string(40, 'N')},
       std::string_view("NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN")},
      {"a name with a control character",
       5,
       {0, 128, 0, {Telling, 0}, {Other, 0}, "Bad\x01Name"},
       "Bad Name"},
      {"a fixed note beyond MIDI's where the pitch is free",
       9,
       {0, 128, 200, {Telling, 0}, {Other, 0}, ""},
       ""},
  };
  return cases;
}

TEST(Op2Reader, ReadsEachInstrumentAsWritten) {
  std::map<size_t, Op2InstrumentFields> instruments;
  for (const ReadCase& c : readCases()) instruments[c.index] = c.fields;
  const std::vector<uint8_t> file = test_support::op2File(instruments);
  ASSERT_EQ(file.size(), banks::op2::FileSize);
  const BankReading reading = banks::readBankFile(file);
  ASSERT_NE(reading.bank, nullptr) << reading.problem;
  for (const ReadCase& c : readCases()) {
    SCOPED_TRACE(std::string(c.what));
    const BankInstrument& read = reading.bank->instrument(c.index);
    // Bit 0 of the flags fixes the pitch and bit 2 adds the second voice: 0x0004 must read as a
    // free pitch with two voices.
    EXPECT_EQ(read.fixedPitch, (c.fields.flags & 1) != 0);
    EXPECT_EQ(read.twoVoices, (c.fields.flags & 4) != 0);
    EXPECT_EQ(read.fineTune, c.fields.fineTune);
    EXPECT_EQ(read.fixedNote, c.fields.fixedNote);
    EXPECT_EQ(read.first.record, c.fields.first.record);
    EXPECT_EQ(read.first.noteOffset, c.fields.first.noteOffset);
    // The second voice must come back even where the flags leave it out, as in the one-voice case.
    EXPECT_EQ(read.second.record, c.fields.second.record);
    EXPECT_EQ(read.second.noteOffset, c.fields.second.noteOffset);
    EXPECT_EQ(read.name, c.expectedName);
  }
}

struct DamageCase {
  std::string_view what;
  // Spoils a good file.
  void (*spoil)(std::vector<uint8_t>& file);
  std::string_view problem;
};

// Byte `at` of instrument `index` (drums after the melodic ones).
uint8_t& instrumentByte(std::vector<uint8_t>& file, size_t index, size_t at) {
  // The signature takes 8 bytes and an instrument 36, so byte 3 of instrument 133 is at 8 + 133 *
  // 36 + 3 = 4799. The index is unchecked: the file must still have its full length.
  return file[banks::op2::Signature.size() + index * banks::op2::InstrumentSize + at];
}

// The full length is 8 + 175 * (36 + 32) = 11908: the signature, then 36 bytes of data and 32 of
// name per instrument. Drums are reported by key, and the first is key 35, so drum 5 appears as
// key 40.
const DamageCase DamageCases[] = {
    {"empty", [](std::vector<uint8_t>& file) { file.clear(); }, "not a bank PLOVEN reads"},
    {"another signature", [](std::vector<uint8_t>& file) { file[6] = 'X'; },
     "not a bank PLOVEN reads"},
    {"only the signature", [](std::vector<uint8_t>& file) { file.resize(8); },
     "cut short: 8 bytes of the 11908 that 175 instruments and their names take"},
    {"the last name cut by a byte", [](std::vector<uint8_t>& file) { file.pop_back(); },
     "cut short: 11907 bytes of the 11908"},
    {"a fixed drum beyond MIDI's notes",
     [](std::vector<uint8_t>& file) {
       // The fixed-pitch bit has to be set too, because a note of 200 is accepted where the pitch
       // is free.
       instrumentByte(file, 128 + 5, 0) = 0x01;
       instrumentByte(file, 128 + 5, 3) = 200;
     },
     "drum of key 40 has fixed note 200, beyond MIDI's 127"},
    {"a second voice's note offset off the keyboard",
     [](std::vector<uint8_t>& file) {
       // The second voice follows 4 leading bytes and the 16 of the first. Its note offset is in
       // its bytes 14 and 15, low byte first: 0x03E8 is 1000.
       instrumentByte(file, 7, 4 + 16 + 14) = 0xE8;  // 1000
       instrumentByte(file, 7, 4 + 16 + 15) = 0x03;
     },
     "instrument 7 moves its notes by 1000 semitones"},
};

TEST(Op2Reader, RefusesADamagedFileWithItsReason) {
  for (const DamageCase& c : DamageCases) {
    SCOPED_TRACE(std::string(c.what));
    std::vector<uint8_t> file = test_support::op2File({});
    c.spoil(file);
    const BankReading reading = banks::readBankFile(file);
    EXPECT_EQ(reading.bank, nullptr);
    EXPECT_NE(reading.problem.find(c.problem), std::string::npos) << reading.problem;
  }
}

TEST(Op2Reader, ReadsFreedoomsGenmidiAsTheBuiltInBank) {
  const std::vector<uint8_t> lump = test_support::wadLump(test_support::FreedoomWad, "GENMIDI");
  if (lump.empty()) GTEST_SKIP() << "no GENMIDI lump in " << test_support::FreedoomWad;
  const BankReading reading = banks::readBankFile(lump);
  ASSERT_NE(reading.bank, nullptr) << reading.problem;
  for (size_t index = 0; index < banks::BankInstrumentCount; ++index) {
    SCOPED_TRACE(index);
    const BankInstrument& read = reading.bank->instrument(index);
    // The bank read numbers its drums on from the melodic instruments, while the built-in one
    // keeps them in their own array: index 128 is drums[0].
    const BankInstrument& builtIn = index < BankMelodicCount
                                        ? GenmidiBank.melodic[index]
                                        : GenmidiBank.drums[index - BankMelodicCount];
    EXPECT_EQ(read.fixedPitch, builtIn.fixedPitch);
    EXPECT_EQ(read.twoVoices, builtIn.twoVoices);
    EXPECT_EQ(read.fixedNote, builtIn.fixedNote);
    EXPECT_EQ(read.fineTune, builtIn.fineTune);
    EXPECT_EQ(read.first.record, builtIn.first.record);
    EXPECT_EQ(read.first.noteOffset, builtIn.first.noteOffset);
    EXPECT_EQ(read.second.record, builtIn.second.record);
    EXPECT_EQ(read.second.noteOffset, builtIn.second.noteOffset);
    EXPECT_EQ(read.name, builtIn.name);
  }
}

}  // namespace
}  // namespace adlib::test

namespace adlib::test {
namespace {

class InstalledBank : public AdlibTest {};

// Devices 0 and 1 play the first voice of each melodic instrument: from freedoom's GENMIDI that
// is the built-in General MIDI table but for the records set by hand.
TEST_F(InstalledBank, FreedoomsGenmidiGivesTheBuiltInGeneralMidiRecords) {
  const std::vector<uint8_t> lump = test_support::wadLump(test_support::FreedoomWad, "GENMIDI");
  if (lump.empty()) GTEST_SKIP() << "no GENMIDI lump in " << test_support::FreedoomWad;
  banks::BankReading reading = banks::readBankFile(lump);
  ASSERT_NE(reading.bank, nullptr);
  ASSERT_EQ(driver.installBank(std::move(reading.bank), "GENMIDI.OP2"), Success);
  const std::optional<platform::FarPtr> table =
      driver.AdlibSelectPatchMap(patch_map::InstalledBank);
  ASSERT_TRUE(table.has_value());
  // The table lies in the emulated machine's memory, so its bytes are copied out and reinterpreted
  // as a whole; bit_cast needs the array to be exactly the size of PatchBank.
  std::array<uint8_t, sizeof(PatchBank)> bytes{};
  std::ranges::copy(machine.memory().bytes(*table, sizeof(PatchBank)), bytes.begin());
  const auto installed = std::bit_cast<PatchBank>(bytes);
  EXPECT_EQ(std::string_view(installed.tableName.data(), 16), "GENMIDI.OP2     ");
  EXPECT_EQ(installed.recordSize, 48);
  constexpr std::array<size_t, 6> SetByHand = {0, 16, 40, 47, 73, 127};
  for (size_t program = 0; program < ProgramCount; ++program) {
    SCOPED_TRACE(program);
    const bool byHand = std::ranges::find(SetByHand, program) != SetByHand.end();
    // Tested both ways: the six programs set by hand must differ from the built-in records, and
    // the others must equal them.
    EXPECT_EQ(installed.records[program].instrument ==
                  BuiltInPatchTables.generalMidi.records[program].instrument,
              !byHand);
  }
  EXPECT_EQ(std::string_view(installed.records[0].name.data(), 20), "Acoustic Grand Piano");
  EXPECT_FALSE(driver.AdlibSelectPatchMap(3).has_value());
}

}  // namespace
}  // namespace adlib::test
