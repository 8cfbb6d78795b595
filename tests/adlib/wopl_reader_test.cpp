/*
 * Builds WOPL bank files in memory and checks how they are read into the driver's instrument bank.
 * One table of instruments is written into files of versions 1 to 3 and must read back alike from
 * each, with decoys placed where a wrong bank or index would pick them up. A file without
 * percussion must keep the built-in drums. Damaged files each differ from a well-formed one in one
 * respect and must give no bank, only a reason.
 */
#include "adlib/banks/wopl_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "adlib/banks/loaded_bank.h"
#include "adlib/genmidi_bank.h"
#include "tests/support/bank_files.h"

namespace adlib::test {
namespace {

using banks::BankReading;
using test_support::WoplBankFields;
using test_support::WoplInstrumentFields;

constexpr InstrumentRecord Telling = test_support::TellingRecord;
constexpr InstrumentRecord Other = test_support::OtherRecord;

struct ReadCase {
  std::string_view what;
  bool drum;
  size_t index;  // a program, or a drum's key: its index in the percussion bank
  WoplInstrumentFields written;
  int16_t expectedNoteOffset;
  bool expectedFixedPitch;
  uint8_t expectedFixedNote;
  std::string_view expectedName;
};

// Each row writes a first and a second record, a note offset, a drum key, flags and a name. Only
// the first record is expected back, even where the flags ask for two voices (0x02) or four
// operators (0x01). A drum key of 0 leaves a drum at the key struck; any other fixes its pitch
// with the offset added, so 60 with -2 plays 58.
const std::vector<ReadCase>& readCases() {
  static const std::vector<ReadCase> cases = {
      {"two operators",
       false,
       0,
       {Telling, Other, 0, 0, 0x00, "Grand Piano"},
       0,
       false,
       0,
       "Grand Piano"},
      {"two voices play the first, an octave down",
       false,
       5,
       {Other, Telling, -12, 0, 0x02, "Detuned"},
       -12,
       false,
       0,
       "Detuned"},
      {"four operators play the first pair",
       false,
       127,
       {Telling, Other, 7, 0, 0x01, "4op"},
       7,
       false,
       0,
       "4op"},
      {"a melodic instrument's drum key is not heard",
       false,
       9,
       {Other, Other, 0, 60, 0x00, ""},
       0,
       false,
       0,
       ""},
      {"the first drum", true, 35, {Other, Telling, 0, 36, 0x00, "Kick"}, 0, true, 36, "Kick"},
      {"a drum playing the key struck, moved",
       true,
       36,
       {Telling, Other, 5, 0, 0x00, "Moved"},
       5,
       false,
       0,
       "Moved"},
      {"a drum's key moved by its offset",
       true,
       38,
       {Other, Other, -2, 60, 0x00, "Snare"},
       -2,
       true,
       58,
       "Snare"},
      {"a blank instrument, its registers as written, its name filling 32 bytes",
       true,
       81,
       {Telling, Other, 0, 0, 0x04, std::string(40, 'N')},
       0,
       false,
       0,
       std::string_view("NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN")},
  };
  return cases;
}

// A second melodic and a second percussion bank, and percussion instruments that are no drum's,
// none of which the bank should hold.
std::vector<uint8_t> fileOfCases(uint16_t version) {
  WoplBankFields melodic;
  // These keys lie below the first drum. A reader that filled the drums from key 0 would put "Key
  // 0" where "Kick" belongs.
  WoplBankFields percussion = {{0, {Telling, Telling, 3, 40, 0, "Key 0"}},
                               {34, {Telling, Telling, 3, 40, 0, "Key 34"}}};
  // The conditional picks the map itself, not a copy, so the assignment lands in the bank that is
  // written out.
  for (const ReadCase& c : readCases()) (c.drum ? percussion : melodic)[c.index] = c.written;
  // Uses indexes that the table uses too. Reading the second bank would give program 0 the wrong
  // record and key 35 a note offset of 1 instead of 0.
  const WoplBankFields decoy = {{0, {Other, Other, 1, 0, 0, "Decoy"}},
                                {35, {Other, Other, 1, 0, 0, "Decoy"}}};
  return test_support::woplFile(version, {melodic, decoy}, {percussion, decoy});
}

TEST(WoplReader, ReadsTheFirstMelodicAndPercussionBanksOfEachVersion) {
  for (const uint16_t version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    const BankReading reading = banks::readBankFile(fileOfCases(version));
    ASSERT_NE(reading.bank, nullptr) << reading.problem;
    for (const ReadCase& c : readCases()) {
      SCOPED_TRACE(std::string(c.what));
      // The percussion bank is indexed by key from 0, the drums in memory from FirstDrumKey, hence
      // the subtraction.
      const BankInstrument& read = c.drum ? reading.bank->instruments.drums[c.index - FirstDrumKey]
                                          : reading.bank->instruments.melodic[c.index];
      EXPECT_EQ(read.first.record, c.written.first);
      EXPECT_EQ(read.first.noteOffset, c.expectedNoteOffset);
      EXPECT_FALSE(read.twoVoices);
      EXPECT_EQ(read.fixedPitch, c.expectedFixedPitch);
      // The fixed note is compared only where the pitch is fixed; otherwise its value is left
      // open.
      if (c.expectedFixedPitch) {
        EXPECT_EQ(read.fixedNote, c.expectedFixedNote);
      }
      EXPECT_EQ(read.name, c.expectedName);
    }
  }
}

TEST(WoplReader, KeepsTheBuiltInDrumsWithoutAPercussionBank) {
  // The empty last list means no percussion bank at all, unlike {{}} further down, which is one
  // bank of default instruments.
  const BankReading reading = banks::readBankFile(
      test_support::woplFile(3, {{{0, {Telling, Other, 0, 0, 0, "Only"}}}}, {}));
  ASSERT_NE(reading.bank, nullptr) << reading.problem;
  EXPECT_EQ(reading.bank->instruments.melodic[0].first.record, Telling);
  EXPECT_EQ(reading.bank->instruments.drums[3].first.record, GenmidiBank.drums[3].first.record);
  EXPECT_EQ(reading.bank->instruments.drums[3].name, GenmidiBank.drums[3].name);
}

// Version 3, one melodic and one percussion bank: the instruments start after the header and the
// two banks' names, 66 bytes each.
constexpr size_t FirstInstrument = 19 + 2 * 34;
constexpr size_t InstrumentSize = 66;
// 87 + 256 * 66 = 16983, the size that the message for the last drum cut by a byte quotes.
constexpr size_t FileSize = FirstInstrument + 2 * 128 * InstrumentSize;

// Percussion instruments follow the 128 melodic ones, so the drum of a key has index 128 + key.
// Returns a reference into the file, to be used before the vector is resized.
uint8_t& instrumentByte(std::vector<uint8_t>& file, size_t index, size_t at) {
  return file[FirstInstrument + index * InstrumentSize + at];
}

struct DamageCase {
  std::string_view what;
  void (*spoil)(std::vector<uint8_t>& file);
  std::string_view problem;
};

// The offsets are those of a version 3 file with one bank of each kind. Byte 11 sets the version,
// byte 14 the number of melodic banks and byte 16 that of percussion banks, so raising byte 16 to
// 2 promises more data than the file has.
const DamageCase DamageCases[] = {
    {"the header cut", [](std::vector<uint8_t>& file) { file.resize(15); },
     "cut short: 15 bytes, less than its 19-byte header"},
    {"version 0", [](std::vector<uint8_t>& file) { file[11] = 0; },
     "version 0, where PLOVEN reads versions 1 to 3"},
    {"a later version", [](std::vector<uint8_t>& file) { file[11] = 4; },
     "version 4, where PLOVEN reads versions 1 to 3"},
    {"no melodic bank", [](std::vector<uint8_t>& file) { file[14] = 0; }, "holds no melodic bank"},
    {"the last drum cut by a byte", [](std::vector<uint8_t>& file) { file.pop_back(); },
     "cut short: 16982 bytes of the 16983 that its 1 melodic and 1 percussion banks take"},
    {"a percussion bank more than it holds", [](std::vector<uint8_t>& file) { file[16] = 2; },
     "that its 1 melodic and 2 percussion banks take"},
    {"a key offset off the keyboard",
     [](std::vector<uint8_t>& file) {
       // The note offset is two bytes, high byte first: 0x03E8 is 1000.
       instrumentByte(file, 7, 32) = 0x03;  // 1000
       instrumentByte(file, 7, 33) = 0xE8;
     },
     "instrument 7 moves its notes by 1000 semitones"},
    {"a drum's key moved off the keyboard",
     [](std::vector<uint8_t>& file) {
       // Key and offset are each in range here; it is their sum, 120 + 10 = 130, that has to be
       // refused.
       instrumentByte(file, 128 + 40, 38) = 120;
       instrumentByte(file, 128 + 40, 33) = 10;
     },
     "drum of key 40 plays key 130, off MIDI's 0 to 127"},
};

TEST(WoplReader, RefusesADamagedFileWithItsReason) {
  for (const DamageCase& c : DamageCases) {
    SCOPED_TRACE(std::string(c.what));
    std::vector<uint8_t> file = test_support::woplFile(3, {{}}, {{}});
    // The spoilers write at fixed positions, so the layout is confirmed before one of them runs.
    ASSERT_EQ(file.size(), FileSize);
    c.spoil(file);
    const BankReading reading = banks::readBankFile(file);
    EXPECT_EQ(reading.bank, nullptr);
    // Looks for a part of the message, since some rows give only its telling end.
    EXPECT_NE(reading.problem.find(c.problem), std::string::npos) << reading.problem;
  }
}

}  // namespace
}  // namespace adlib::test
