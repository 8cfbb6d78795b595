/*
 * Builds TMB bank files in memory, reads them back and checks either the instruments found or the
 * reason for a refusal. The good file puts a few telling instruments among the 256 and compares
 * each with what was written. The damaged files start from a well-formed one and have one thing
 * spoiled, and the reading must then hold no bank and say why.
 */
#include "adlib/banks/tmb_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "adlib/banks/loaded_bank.h"
#include "tests/support/bank_files.h"

namespace adlib::test {
namespace {

using banks::BankReading;
using test_support::TmbInstrumentFields;

constexpr InstrumentRecord Telling = test_support::TellingRecord;
constexpr InstrumentRecord Other = test_support::OtherRecord;

struct ReadCase {
  std::string_view what;
  size_t index;  // drums after the 128 melodic instruments, by key
  TmbInstrumentFields written;
};

// The file index of a drum is 128 plus its key, while the bank read counts drums from key 35:
// index 163 is key 35 and lands in drums[0], index 209 is key 81 and lands in drums[46]. No check
// below looks at the third value of the written fields.
const ReadCase ReadCases[] = {
    {"in tune", 0, {Telling, 0, 5}},
    {"an octave down", 1, {Other, -12, -7}},
    {"the furthest up", 127, {Telling, 127, 0}},
    {"the first drum, playing its key's neighbour", 128 + 35, {Other, 36, 3}},
    {"a drum playing the lowest key", 128 + 60, {Telling, 0, 0}},
    {"the last drum", 128 + 81, {Telling, 81, -1}},
};

TEST(TmbReader, ReadsMelodicInstrumentsAndTheDrumsByKey) {
  std::map<size_t, TmbInstrumentFields> instruments;
  for (const ReadCase& c : ReadCases) instruments[c.index] = c.written;
  // Drums for keys no drum of the bank plays, which must not be read as the first ones.
  instruments[128] = {Telling, 1, 0};
  instruments[128 + 34] = {Telling, 2, 0};
  const std::vector<uint8_t> file = test_support::tmbFile(instruments);
  ASSERT_EQ(file.size(), banks::tmb::FileSize);
  const BankReading reading = banks::readBankFile(file);
  ASSERT_NE(reading.bank, nullptr) << reading.problem;
  for (const ReadCase& c : ReadCases) {
    SCOPED_TRACE(std::string(c.what));
    const bool drum = c.index >= 128;
    const BankInstrument& read = drum ? reading.bank->instruments.drums[c.index - 128 - 35]
                                      : reading.bank->instruments.melodic[c.index];
    EXPECT_EQ(read.first.record, c.written.record);
    EXPECT_EQ(read.fixedPitch, drum);
    if (drum) {
      // For a drum the transposition byte is the key it plays, not a shift. The drum of key 35 is
      // written with 36, so taking the struck key instead would show here.
      EXPECT_EQ(read.fixedNote, c.written.transpose);
      EXPECT_EQ(read.first.noteOffset, 0);
    } else {
      EXPECT_EQ(read.first.noteOffset, c.written.transpose);
    }
    EXPECT_FALSE(read.twoVoices);
    EXPECT_EQ(read.name, "");
  }
}

struct DamageCase {
  std::string_view what;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*spoil)(std::vector<uint8_t>& file);
  std::string_view problem;
};

const DamageCase DamageCases[] = {
    {"a byte short", [](std::vector<uint8_t>& file) { file.pop_back(); },
     "not a bank PLOVEN reads"},
    {"a byte over", [](std::vector<uint8_t>& file) { file.push_back(0); },
     "not a bank PLOVEN reads"},
    {"a transposition of -128", [](std::vector<uint8_t>& file) { file[3 * 13 + 11] = 0x80; },
     "instrument 3 moves its notes by -128 semitones"},
    {"a drum's key beyond 127",
     [](std::vector<uint8_t>& file) { file[(128 + 40) * 13 + 11] = 0xC8; },
     "drum of key 40 plays key -56, off MIDI's 0 to 127"},
};

TEST(TmbReader, RefusesADamagedFileWithItsReason) {
  for (const DamageCase& c : DamageCases) {
    SCOPED_TRACE(std::string(c.what));
    std::vector<uint8_t> file = test_support::tmbFile({});
    c.spoil(file);
    const BankReading reading = banks::readBankFile(file);
    EXPECT_EQ(reading.bank, nullptr);
    EXPECT_NE(reading.problem.find(c.problem), std::string::npos) << reading.problem;
  }
}

TEST(TmbReader, SaysWhatSizeATmbBankIs) {
  std::vector<uint8_t> file = test_support::tmbFile({});
  file.pop_back();
  // Calls the TMB reader directly, because readBankFile answers a file of the wrong length with
  // its general refusal, as the cases above expect.
  const BankReading reading = banks::readTmb(file);
  EXPECT_EQ(reading.bank, nullptr);
  EXPECT_EQ(reading.problem, "3327 bytes, where a TMB bank is 3328 (256 instruments of 13)");
}

}  // namespace
}  // namespace adlib::test
