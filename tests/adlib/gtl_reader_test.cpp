/*
 * Writes GTL timbre libraries in memory and checks both outcomes of reading one: the melodic and
 * drum tables, or the reason for a refusal. Intact and damaged libraries go through readBankFile,
 * which answers some broken indexes with a general refusal because it no longer recognises the
 * format. The last test calls readGtl directly and gets the specific reason for each index fault.
 */
#include "adlib/banks/gtl_reader.h"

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

using banks::BankReading;
using test_support::GtlTimbreFields;

constexpr InstrumentRecord Telling = test_support::TellingRecord;
constexpr InstrumentRecord Other = test_support::OtherRecord;

// Pairs a timbre as written with the place where it must turn up; `drum` picks the table that
// `index` counts in.
struct ReadCase {
  std::string_view what;
  GtlTimbreFields written;
  bool drum;
  size_t index;  // a program, or a drum's key
};

const ReadCase ReadCases[] = {
    {"two operators", {0, 0, Telling, 0, false, {}}, false, 0},
    {"an octave down", {5, 0, Other, -12, false, {}}, false, 5},
    {"four operators play the first pair", {127, 0, Telling, 3, true, Other}, false, 127},
    {"the first drum", {35, 127, Other, 0, false, {}}, true, 35},
    {"the last drum, its key moved", {81, 127, Telling, 2, true, Other}, true, 81},
};

// Timbres of banks and keys that are not played: each would show where the reader misplaces one.
const GtlTimbreFields Unplayed[] = {
    {1, 1, Telling, 0, false, {}},
    {20, 127, Telling, 0, false, {}},
    {200, 0, Telling, 0, false, {}},
};

TEST(GtlReader, ReadsBankZeroAsProgramsAndBank127AsDrums) {
  std::vector<GtlTimbreFields> timbres;
  for (const ReadCase& c : ReadCases) timbres.push_back(c.written);
  // Placed among the played timbres, so that skipping them must not shift the ones that follow.
  // Patch 1 of bank 1 could land in program 1, key 20 lies below the first drum key, and patch 200
  // is beyond program 127.
  timbres.insert(timbres.begin() + 2, std::begin(Unplayed), std::end(Unplayed));
  const BankReading reading = banks::readBankFile(test_support::gtlFile(timbres));
  ASSERT_NE(reading.bank, nullptr) << reading.problem;
  for (const ReadCase& c : ReadCases) {
    SCOPED_TRACE(std::string(c.what));
    // The drum table starts at FirstDrumKey, so key 35 is entry 0 and key 81 is entry 46.
    const BankInstrument& read = c.drum ? reading.bank->instruments.drums[c.index - FirstDrumKey]
                                        : reading.bank->instruments.melodic[c.index];
    EXPECT_EQ(read.first.record, c.written.record);
    EXPECT_EQ(read.first.noteOffset, c.written.transpose);
    EXPECT_FALSE(read.fixedPitch);
    // Holds for the four-operator timbres too: their second pair is dropped, not turned into a
    // second voice.
    EXPECT_FALSE(read.twoVoices);
    EXPECT_EQ(read.name, "");
  }
  // What the library lacks: the default instrument, the built-in drums.
  EXPECT_EQ(reading.bank->instruments.melodic[1].first.record, DefaultInstrument);
  // Entry 1 is key 36, which none of the cases writes.
  EXPECT_EQ(reading.bank->instruments.drums[1].first.record, GenmidiBank.drums[1].first.record);
  EXPECT_EQ(reading.bank->instruments.drums[1].name, GenmidiBank.drums[1].name);
}

struct DamageCase {
  std::string_view what;
  void (*spoil)(std::vector<uint8_t>& file);
  std::string_view problem;
};

// Two timbres: the index takes 14 bytes, then the timbres of 14 and 25 bytes.
constexpr size_t FirstTimbre = 14;
constexpr size_t SecondTimbre = FirstTimbre + 14;

// An index entry is six bytes: patch, bank and a four-byte offset. Byte 8 is therefore the low
// byte of the second entry's offset, and the end mark sits at bytes 12 and 13. A timbre opens with
// its two-byte length, followed by the transposition, where 80h reads as -128.
const DamageCase DamageCases[] = {
    {"a timbre shorter than two operators",
     [](std::vector<uint8_t>& file) { file[FirstTimbre] = 3; },
     "the timbre of bank 0 patch 0 at byte 14 is 3 bytes long, shorter than two operators' 14"},
    {"a timbre reaching past the file", [](std::vector<uint8_t>& file) { file[SecondTimbre] = 40; },
     "the timbre of bank 127 patch 36 at byte 28 (40 bytes) reaches past the file's 53 bytes"},
    {"the file cut in the last timbre", [](std::vector<uint8_t>& file) { file.pop_back(); },
     "(25 bytes) reaches past the file's 52 bytes"},
    {"a transposition of -128", [](std::vector<uint8_t>& file) { file[FirstTimbre + 2] = 0x80; },
     "the timbre of bank 0 patch 0 at byte 14 moves its notes by -128 semitones"},
    {"no end mark", [](std::vector<uint8_t>& file) { file[12] = 0; }, "not a bank PLOVEN reads"},
    {"an entry pointing into the index", [](std::vector<uint8_t>& file) { file[8] = 3; },
     "not a bank PLOVEN reads"},
};

// One timbre of each size: the second has four operators, which add 11 bytes to the 14, so the
// file is 14 + 14 + 25 = 53 bytes long.
std::vector<uint8_t> twoTimbres() {
  return test_support::gtlFile({{0, 0, Telling, 0, false, {}}, {36, 127, Other, 0, true, Telling}});
}

TEST(GtlReader, RefusesADamagedFileWithItsReason) {
  for (const DamageCase& c : DamageCases) {
    SCOPED_TRACE(std::string(c.what));
    std::vector<uint8_t> file = twoTimbres();
    // Guards the offsets above: if the written layout changed, the cases would spoil other bytes
    // than the ones they name.
    ASSERT_EQ(file.size(), SecondTimbre + 25);
    c.spoil(file);
    const BankReading reading = banks::readBankFile(file);
    EXPECT_EQ(reading.bank, nullptr);
    EXPECT_NE(reading.problem.find(c.problem), std::string::npos) << reading.problem;
  }
}

TEST(GtlReader, SaysWhatIsWrongWithAnIndex) {
  // In the cut entry, the six bytes make up one whole entry, so FFh FFh is the upper half of its
  // offset and no end mark follows. Byte 9 is the last of ten, which leaves no room for a timbre's
  // two-byte length.
  const struct {
    std::string_view what;
    std::vector<uint8_t> file;
    std::string_view problem;
  } cases[] = {
      {"empty", {}, "its index has no end mark (FFh FFh) within the file's 0 bytes"},
      {"only the end mark", {0xFF, 0xFF}, "its index holds no timbre"},
      {"an entry cut", {0, 0, 8, 0, 0xFF, 0xFF}, "its index has no end mark"},
      {"an entry pointing into the index",
       {0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 14, 0},
       "index entry 0 points at byte 3, outside the timbres (bytes 8 to 10)"},
      {"an entry pointing at the last byte",
       {0, 0, 9, 0, 0, 0, 0xFF, 0xFF, 14, 0},
       "index entry 0 points at byte 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    const BankReading reading = banks::readGtl(c.file);
    EXPECT_EQ(reading.bank, nullptr);
    EXPECT_NE(reading.problem.find(c.problem), std::string::npos) << reading.problem;
  }
}

}  // namespace
}  // namespace adlib::test
