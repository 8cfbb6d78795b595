// Whole runs with instrument banks: a bank file given with /b, read by the program through DOS,
// plays as the built-in bank it was made from, and each entry of a list plays its own bank.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "adlib/genmidi_bank.h"
#include "adlib/patch_tables.h"
#include "tests/integration/run_ploven.h"
#include "tests/support/bank_files.h"
#include "tests/support/scratch_folder.h"

namespace integration {
namespace {

// Runs the program on whole songs and compares the sound chip register writes it captures, so two
// bank sources count as equal when they drive the chip alike. The fixture stores the GENMIDI lump
// as a bank file in a scratch folder; its capture helper runs the program with the given words and
// parses the resulting VGM. The builders rewrite the built-in bank in other file formats, so the
// same song can be played from each and held against the built-in run. Most comparisons include
// the sample times; the list test drops them.
const std::string Song = PLOVEN_CORPUS_DIR "/mid/GRABBAG.MID";

// A file that cannot be opened gives an empty vector, which captureWrites turns into an empty
// capture. That is why the tests assert that a reference capture is not empty: two empty ones
// would compare equal.
std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, so it is flushed and closed when this statement ends, before a
  // program run can read the file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

struct OplWrite {
  uint64_t sample;
  uint8_t reg;
  uint8_t value;
  // Equality covers the sample as well, so comparing two captures with == demands the same writes
  // at the same times.
  bool operator==(const OplWrite&) const = default;
};

// The register writes of a VGM capture with the sample they land on.
std::vector<OplWrite> captureWrites(const std::string& path) {
  const std::vector<uint8_t> vgm = fileBytes(path);
  constexpr size_t DataOffsetField = 0x34;
  std::vector<OplWrite> writes;
  if (vgm.size() < DataOffsetField + 4) return writes;
  // The field holds an offset counted from its own position: a value of 0Ch means the data starts
  // at 34h + 0Ch = 40h. The top byte is widened before its shift so that 80h or more cannot turn
  // the sum negative.
  const size_t start =
      DataOffsetField + (vgm[DataOffsetField] | vgm[DataOffsetField + 1] << 8 |
                         vgm[DataOffsetField + 2] << 16 | size_t{vgm[DataOffsetField + 3]} << 24);
  uint64_t sample = 0;
  for (size_t at = start; at < vgm.size();) {
    const uint8_t command = vgm[at];
    // Command, register, value: three bytes. A command cut off by the end of the file fails the
    // length test and falls through to the break below.
    if (command == 0x5A && at + 2 < vgm.size()) {
      writes.push_back({sample, vgm[at + 1], vgm[at + 2]});
      at += 3;
    } else if (command == 0x61 && at + 2 < vgm.size()) {
      // A wait of a 16-bit count, low byte first: 61 DF 02 adds 2DFh = 735 samples.
      sample += vgm[at + 1] | vgm[at + 2] << 8;
      at += 3;
    } else if (command == 0x62 || command == 0x63) {
      // The short waits for one frame at 44100 samples a second: 735 is a 60th of a second, 882 a
      // 50th.
      sample += command == 0x62 ? 735 : 882;
      ++at;
    } else if (command >= 0x70 && command <= 0x7F) {
      // The low digit holds the wait less one, so 70h waits 1 sample and 7Fh waits 16.
      sample += (command & 0x0F) + 1u;
      ++at;
    } else {
      break;  // 66h, the end
    }
  }
  return writes;
}

// Gives each test its own scratch folder with the lump as banks/GENMIDI.OP2. Without the lump
// SetUp skips the test, so test bodies may rely on lump_ having content; they edit copies of it.
class BanksRun : public ::testing::Test {
 protected:
  void SetUp() override {
    lump_ = test_support::wadLump(test_support::FreedoomWad, "GENMIDI");
    if (lump_.empty()) GTEST_SKIP() << "no GENMIDI lump in " << test_support::FreedoomWad;
    genmidi_ = folder_.path("banks/GENMIDI.OP2");
    std::filesystem::create_directories(folder_.path("banks"));
    writeBytes(genmidi_, lump_);
  }

  // A capture of `words` (the song and its options), in the scratch folder.
  std::vector<OplWrite> capture(const std::string& name, const std::vector<std::string>& words) {
    // Both output files are named after `name`, so a repeated name reuses them. Earlier results
    // stay valid because the writes are returned in memory.
    const std::string vgm = folder_.path(name + ".vgm");
    std::vector<std::string> arguments = {"--render=" + folder_.path(name + ".wav"),
                                          "--capture=" + vgm};
    arguments.insert(arguments.end(), words.begin(), words.end());
    const ProgramRun run = runPloven(arguments, folder_.root().string());
    // An ASSERT cannot be used here, since it returns nothing and this function returns a value.
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    return captureWrites(vgm);
  }

  test_support::ScratchFolder folder_;
  std::vector<uint8_t> lump_;
  std::string genmidi_;
};

TEST_F(BanksRun, FreedoomsGenmidiAsAFileSoundsAsTheBuiltInBankOnTheSharedDevices) {
  for (const char* device : {"/d2", "/d3"}) {
    SCOPED_TRACE(device);
    const std::vector<OplWrite> builtIn = capture("builtin", {Song, device, "/mgm", "/p9"});
    const std::vector<OplWrite> fromFile = capture("file", {Song, device, "/b" + genmidi_, "/p9"});
    ASSERT_FALSE(builtIn.empty());
    EXPECT_TRUE(fromFile == builtIn);
  }
}

// The built-in bank's first voices, note offsets and drum keys, written in the formats that hold
// no more than that.
std::vector<uint8_t> builtInBankAsWopl() {
  test_support::WoplBankFields melodic, percussion;
  for (size_t program = 0; program < adlib::BankMelodicCount; ++program) {
    const adlib::BankInstrument& instrument = adlib::GenmidiBank.melodic[program];
    melodic[program] = {instrument.first.record, {}, instrument.first.noteOffset, 0, 0, ""};
  }
  for (size_t drum = 0; drum < adlib::BankDrumCount; ++drum) {
    const adlib::BankInstrument& instrument = adlib::GenmidiBank.drums[drum];
    // A drum carries either a fixed note or an offset from its own key; the field not used is
    // written as 0.
    const bool fixed = instrument.fixedPitch;
    percussion[adlib::FirstDrumKey + drum] = {instrument.first.record,
                                              {},
                                              fixed ? int16_t{0} : instrument.first.noteOffset,
                                              fixed ? instrument.fixedNote : uint8_t{0},
                                              0,
                                              ""};
  }
  return test_support::woplFile(3, {melodic}, {percussion});
}

// The key a drum of the built-in bank sounds.
int builtInDrumKey(size_t drum) {
  // The sum is made in size_t, where a negative offset wraps, and the conversion to int brings the
  // small number back: index 3 with an offset of -12 gives FirstDrumKey - 9.
  const adlib::BankInstrument& instrument = adlib::GenmidiBank.drums[drum];
  return instrument.fixedPitch ? instrument.fixedNote
                               : adlib::FirstDrumKey + drum + instrument.first.noteOffset;
}

std::vector<uint8_t> builtInBankAsTmb() {
  std::map<size_t, test_support::TmbInstrumentFields> instruments;
  for (size_t program = 0; program < adlib::BankMelodicCount; ++program) {
    const adlib::BankInstrument& instrument = adlib::GenmidiBank.melodic[program];
    instruments[program] = {instrument.first.record,
                            static_cast<int8_t>(instrument.first.noteOffset), 0};
  }
  for (size_t drum = 0; drum < adlib::BankDrumCount; ++drum) {
    // Drums share one table with the melodic programs, placed 128 entries up by key, so key 38
    // goes to entry 166. The field that holds an offset for a melodic program holds the sounding
    // key itself for a drum.
    instruments[128 + adlib::FirstDrumKey + drum] = {adlib::GenmidiBank.drums[drum].first.record,
                                                     static_cast<int8_t>(builtInDrumKey(drum)), 0};
  }
  return test_support::tmbFile(instruments);
}

std::vector<uint8_t> builtInBankAsGtl() {
  std::vector<test_support::GtlTimbreFields> timbres;
  for (size_t program = 0; program < adlib::BankMelodicCount; ++program) {
    const adlib::BankInstrument& instrument = adlib::GenmidiBank.melodic[program];
    timbres.push_back({static_cast<uint8_t>(program),
                       0,
                       instrument.first.record,
                       static_cast<int8_t>(instrument.first.noteOffset),
                       false,
                       {}});
  }
  for (size_t drum = 0; drum < adlib::BankDrumCount; ++drum) {
    const int key = adlib::FirstDrumKey + static_cast<int>(drum);
    // The first number is a program above and a key here; the second, 0 or 127, keeps the two
    // apart when they coincide. The pitch is stored relative to the drum's own key: key 40
    // sounding 38 is written as -2.
    timbres.push_back({static_cast<uint8_t>(key),
                       127,
                       adlib::GenmidiBank.drums[drum].first.record,
                       static_cast<int8_t>(builtInDrumKey(drum) - key),
                       false,
                       {}});
  }
  return test_support::gtlFile(timbres);
}

// None of these formats has a melodic instrument of fixed pitch; the built-in bank has none either.
TEST_F(BanksRun, TheBuiltInBankWrittenAsWoplTmbOrTimbreLibrarySoundsAsItselfOnTheSharedDevices) {
  const struct {
    const char* file;
    std::vector<uint8_t> bytes;
  } formats[] = {{"BUILTIN.WOP", builtInBankAsWopl()},
                 {"BUILTIN.TMB", builtInBankAsTmb()},
                 {"BUILTIN.AD", builtInBankAsGtl()}};
  for (const char* device : {"/d2", "/d3"}) {
    // One built-in capture per device serves as the reference for all three formats.
    const std::vector<OplWrite> builtIn = capture("builtin", {Song, device, "/mgm", "/p9"});
    ASSERT_FALSE(builtIn.empty());
    for (const auto& format : formats) {
      SCOPED_TRACE(std::string(device) + " " + format.file);
      const std::string path = folder_.path(std::string("banks/") + format.file);
      writeBytes(path, format.bytes);
      EXPECT_TRUE(capture("file", {Song, device, "/b" + path, "/p9"}) == builtIn);
    }
  }
}

TEST_F(BanksRun, OnDevicesZeroAndOneGenmidiSoundsAsTheBuiltInTableButForItsRecordsSetByHand) {
  // The built-in table's records set by hand put into the lump's first voices.
  std::vector<uint8_t> handSet = lump_;
  for (const size_t program : {0, 16, 40, 47, 73, 127}) {
    std::vector<uint8_t> voice;
    test_support::appendOp2Voice(
        voice, {adlib::BuiltInPatchTables.generalMidi.records[program].instrument, 0});
    // The flags, fine tuning and fixed note come first; the note offset stays the lump's.
    std::copy_n(voice.begin(), 14, handSet.begin() + static_cast<ptrdiff_t>(8 + 36 * program + 4));
  }
  const std::string handSetFile = folder_.path("banks/HANDSET.OP2");
  writeBytes(handSetFile, handSet);
  // A song that plays some of those programs.
  const std::string song = PLOVEN_CORPUS_DIR "/mid/chemistry_lab.mid";
  for (const std::vector<std::string>& device :
       {std::vector<std::string>{"/d0"}, std::vector<std::string>{"/d1", "/p9"}}) {
    SCOPED_TRACE(device.front());
    const auto withMap = [&](const std::string& map) {
      std::vector<std::string> words = {song};
      words.insert(words.end(), device.begin(), device.end());
      words.push_back(map);
      return capture("d01", words);
    };
    const std::vector<OplWrite> builtIn = withMap("/mgm");
    ASSERT_FALSE(builtIn.empty());
    EXPECT_TRUE(withMap("/b" + handSetFile) == builtIn);
    // Guards the check before it: if the song used none of the replaced programs, the untouched
    // lump would match as well and the replacement would prove nothing.
    EXPECT_FALSE(withMap("/b" + genmidi_) == builtIn) << "the song plays records set by hand";
  }
}

TEST_F(BanksRun, EachEntryOfAListPlaysItsOwnBank) {
  // Another bank: every melodic program holds the next program's instrument.
  std::vector<uint8_t> rotated = lump_;
  constexpr size_t Signature = 8, Size = 36, Melodic = 128;
  for (size_t program = 0; program < Melodic; ++program) {
    // Reads from lump_, not from the copy being changed, so program 0 is still intact when program
    // 127 wraps round to it. Program 0 receives bytes 44 to 79, program 127 bytes 8 to 43. Drums
    // and names are not moved.
    std::copy_n(lump_.begin() + static_cast<ptrdiff_t>(Signature + (program + 1) % Melodic * Size),
                Size, rotated.begin() + static_cast<ptrdiff_t>(Signature + program * Size));
  }
  const std::string other = folder_.path("banks/ROTATED.OP2");
  writeBytes(other, rotated);
  const auto list = [this](const std::string& name, const std::string& first,
                           const std::string& second) {
    // Both lines name the same song and options, so only the bank can make the entries differ.
    std::ofstream(folder_.path(name)) << Song << " /d2 /p9 /b" << first << "\n"
                                      << Song << " /d2 /p9 /b" << second << "\n";
    return "@" + folder_.path(name);
  };
  const std::vector<OplWrite> twoBanks = capture("ab", {list("ab.rsp", genmidi_, other)});
  const std::vector<OplWrite> firstBankTwice = capture("aa", {list("aa.rsp", genmidi_, genmidi_)});
  const std::vector<OplWrite> otherBankTwice = capture("bb", {list("bb.rsp", other, other)});
  const std::vector<OplWrite> firstAlone = capture("a", {Song, "/d2", "/p9", "/b" + genmidi_});
  // A list starts its first song a little later than the song alone (it reads the list first):
  // the entries are told apart by their writes, not their times.
  const auto writtenValues = [](std::span<const OplWrite> writes) {
    std::vector<std::pair<uint8_t, uint8_t>> values;
    for (const OplWrite& write : writes) values.emplace_back(write.reg, write.value);
    return values;
  };
  const size_t firstEntry = firstAlone.size();
  // The captures are split by count: if the song alone makes 1000 writes and the list 2100, the
  // last 1100 belong to the second entry. The list must therefore have more writes than the song
  // alone, which also keeps first() within its range.
  ASSERT_GT(twoBanks.size(), firstEntry);
  EXPECT_EQ(writtenValues(std::span(twoBanks).first(firstEntry)), writtenValues(firstAlone))
      << "the first entry plays its own bank";
  // The second entry's reset brings every voice back to the default instrument; from there it
  // plays as it does after an entry of its own bank.
  const size_t secondEntry = twoBanks.size() - firstEntry;
  ASSERT_GE(otherBankTwice.size(), secondEntry);
  // Compared from the end, because the first entries use different banks and need not make the
  // same number of writes.
  EXPECT_TRUE(writtenValues(std::span(twoBanks).last(secondEntry)) ==
              writtenValues(std::span(otherBankTwice).last(secondEntry)))
      << "the second entry plays its own bank";
  EXPECT_FALSE(writtenValues(std::span(twoBanks).last(secondEntry)) ==
               writtenValues(std::span(firstBankTwice).last(secondEntry)))
      << "the two banks sound different";
}

TEST_F(BanksRun, ADamagedBankEndsTheRunWithItsReasonAndPlaysNothing) {
  // The whole size in the message below comes from 8 bytes of signature, 175 instruments of 36
  // bytes and 175 names of 32: 8 + 6300 + 5600 = 11908.
  std::vector<uint8_t> cut(lump_.begin(), lump_.begin() + 5000);
  writeBytes(folder_.path("CUT.OP2"), cut);
  const ProgramRun run = runPloven(
      {"--render=" + folder_.path("cut.wav"), Song, "/d2", "/bCUT.OP2"}, folder_.root().string());
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.out,
            "PLOVEN: 5 \nBank CUT.OP2 refused: cut short: 5000 bytes of the 11908 that 175 "
            "instruments and their names take\n");
  EXPECT_NE(run.err.find("CUT.OP2 is no whole instrument bank"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder_.path("cut.wav")));
}

}  // namespace
}  // namespace integration
