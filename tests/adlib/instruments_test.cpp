/*
 * Follows instruments from their sources to the chip: the two patch tables in machine memory, the
 * instrument block of a CMF file and the events inside a song. The tests read a table or hand the
 * driver a program or an event, then compare the writes or the final registers with what the
 * record's fields pack into. The driver remembers the patch map selected last, and reading a table
 * selects it, so the order of such calls decides which instruments a later program change loads. A
 * derived fixture adds a CMF song image to the melodic open, and one test compares the committed
 * bank files with the converter's output.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/adlib/adlib_fixture.h"
#include "tests/support/scratch_folder.h"

namespace adlib::test {
namespace {

using ::testing::IsEmpty;

// A header of 32 bytes and 128 records of 48 make 32 + 6144 = 6176.
constexpr size_t TableSize = 6176;
constexpr size_t HeaderSize = 32;
// A name of 20 bytes, 13 fields for each operator and two waveforms: 20 + 26 + 2 = 48.
constexpr size_t RecordSize = 48;
constexpr size_t NameSize = 20;

class InstrumentsTest : public AdlibTest {
 protected:
  void SetUp() override { openMelodic(); }

  // Copies a table out of machine memory, or returns no bytes if the map is refused. Asking for
  // the table also makes that map the current one, which later program changes in the same test
  // depend on.
  std::vector<uint8_t> tableBytes(uint16_t map) {
    const std::optional<platform::FarPtr> table = driver.AdlibSelectPatchMap(map);
    if (!table) return {};
    const auto bytes = machine.memory().bytes(*table, TableSize);
    return {bytes.begin(), bytes.end()};
  }

  // Needs a full table and a program below 128, because the position is computed without a check.
  // The blanks that pad the name are kept.
  static std::string nameOf(const std::vector<uint8_t>& table, size_t program) {
    const auto* first = table.data() + HeaderSize + RecordSize * program;
    return {first, first + NameSize};
  }

  // Splits the 28 bytes after the name in the order 13, 13, 1, 1. For program 0 they start at byte
  // 32 + 20 = 52.
  static InstrumentRecord recordOf(const std::vector<uint8_t>& table, size_t program) {
    InstrumentRecord record{};
    const uint8_t* first = table.data() + HeaderSize + RecordSize * program + NameSize;
    std::copy(first, first + 13, record.operator1.begin());
    std::copy(first + 13, first + 26, record.operator2.begin());
    record.waveform1 = first[26];
    record.waveform2 = first[27];
    return record;
  }

  // Names of exactly 20 characters, such as ACOUSTIC GRAND PIANO, get no blanks.
  static std::string padded(std::string_view name) {
    std::string text(name);
    text.resize(NameSize, ' ');
    return text;
  }
};

TEST_F(InstrumentsTest, TheTwoTablesLieBackToBackInMachineMemory) {
  const std::optional<platform::FarPtr> gm = driver.AdlibSelectPatchMap(0);
  const std::optional<platform::FarPtr> mt32 = driver.AdlibSelectPatchMap(1);
  // Stops the test if either map is refused, since both pointers are followed next.
  ASSERT_TRUE(gm && mt32);
  EXPECT_EQ(mt32->linear(), gm->linear() + TableSize);
  struct Header {
    uint16_t map;
    std::string_view name;
  };
  for (const Header& header : {Header{0, "PATCHES_GM      "}, Header{1, "PATCHES_MT32    "}}) {
    const std::vector<uint8_t> table = tableBytes(header.map);
    EXPECT_EQ(std::string(table.begin(), table.begin() + 16), header.name);
    EXPECT_EQ(table[16] | table[17] << 8, 48) << "the record size, little-endian";
    EXPECT_TRUE(
        std::all_of(table.begin() + 18, table.begin() + 32, [](uint8_t b) { return b == 0; }));
  }
}

TEST_F(InstrumentsTest, NamesArePaddedWithBlanksToTwentyCharacters) {
  struct NameCase {
    uint16_t map;
    size_t program;
    std::string_view name;
  };
  const NameCase cases[] = {
      {0, 0, "ACOUSTIC GRAND PIANO"},
      {0, 24, "ACOUSTIC GUITAR nyln"},
      {0, 78, "WHISLTLE"},
      {0, 87, "LEAD 8 bass+lead"},
      {0, 127, "GUNSHOT"},
      {1, 0, "ACOUPIANO1"},
      {1, 32, "FANTASY"},
      {1, 109, "LOSTINSPACE"},
      {1, 127, "WOW"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(nameOf(tableBytes(c.map), c.program), padded(c.name)) << c.map << " " << c.program;
  }
  // Checks all the names, not just the listed ones: a leading blank or an unprintable byte would
  // show records lying at the wrong distance from each other.
  for (uint16_t map : {0, 1}) {
    const std::vector<uint8_t> table = tableBytes(map);
    for (size_t program = 0; program < 128; ++program) {
      const std::string name = nameOf(table, program);
      EXPECT_NE(name[0], ' ') << map << " " << program;
      EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return c >= ' ' && c < 127; }))
          << map << " " << program;
    }
  }
}

struct GivenCase {
  uint16_t map;
  size_t program;
  InstrumentRecord record;
};

// Other tests pick entries by position, the piano as entry 0 and program 73 as entry 4, so new
// entries belong at the end.
const GivenCase GivenRecords[] = {
    {0,
     0,
     {{1, 1, 3, 15, 5, 0, 1, 0, 15, 0, 0, 0, 1}, {0, 1, 0, 13, 7, 0, 3, 12, 4, 0, 0, 0, 0}, 0, 0}},
    {0,
     16,
     {{3, 8, 0, 15, 14, 1, 8, 5, 15, 0, 0, 0, 1},
      {0, 1, 0, 12, 15, 1, 0, 15, 0, 0, 0, 0, 0},
      0,
      0}},
    {0,
     40,
     {{0, 1, 7, 5, 0, 1, 1, 3, 28, 0, 1, 1, 1}, {0, 1, 0, 5, 6, 1, 4, 7, 0, 0, 0, 0, 0}, 0, 0}},
    {0,
     47,
     {{0, 0, 0, 10, 4, 0, 8, 12, 11, 0, 0, 0, 1},
      {0, 0, 47, 13, 4, 0, 6, 15, 0, 0, 0, 0, 1},
      0,
      0}},
    {0,
     73,
     {{0, 1, 3, 7, 8, 1, 7, 15, 22, 0, 0, 0, 1}, {2, 1, 0, 6, 2, 1, 0, 10, 0, 1, 0, 0, 0}, 0, 0}},
    {0,
     127,
     {{2, 3, 7, 15, 2, 0, 15, 1, 12, 0, 0, 1, 1}, {2, 1, 0, 15, 0, 0, 15, 3, 0, 0, 0, 1, 0}, 0, 0}},
    {1,
     0,
     {{1, 1, 3, 15, 5, 0, 1, 0, 15, 0, 0, 0, 1}, {0, 1, 0, 13, 7, 0, 3, 12, 4, 0, 0, 0, 0}, 0, 0}},
    {1,
     32,
     {{1, 6, 4, 15, 1, 0, 10, 1, 29, 0, 0, 1, 1}, {0, 1, 0, 15, 15, 1, 1, 1, 1, 1, 1, 0, 0}, 0, 0}},
};

TEST_F(InstrumentsTest, TheGivenRecordsAreExact) {
  for (const GivenCase& c : GivenRecords) {
    EXPECT_EQ(recordOf(tableBytes(c.map), c.program), c.record) << c.map << " " << c.program;
  }
}

TEST_F(InstrumentsTest, EveryRecordHoldsParametersTheChipCanTake) {
  // Largest value of each parameter; operator 2's feedback and connection never reach the chip.
  constexpr std::array<int, 13> Largest = {3, 15, 7, 15, 15, 1, 15, 15, 63, 1, 1, 1, 1};
  for (uint16_t map : {0, 1}) {
    const std::vector<uint8_t> table = tableBytes(map);
    for (size_t program = 0; program < 128; ++program) {
      const InstrumentRecord record = recordOf(table, program);
      for (size_t i = 0; i < Largest.size(); ++i) {
        EXPECT_LE(record.operator1[i], Largest[i]) << map << " " << program << " op1 " << i;
        // Operator 2's feedback and connection may hold anything: program 47 of map 0 carries 47
        // as its feedback, far above 7.
        if (i != 2 && i != 12) {
          EXPECT_LE(record.operator2[i], Largest[i]) << map << " " << program << " op2 " << i;
        }
      }
      EXPECT_LE(record.waveform1, 3);
      EXPECT_LE(record.waveform2, 3);
    }
  }
}

TEST_F(InstrumentsTest, MT32RecordsRepeatTheNearestGeneralMidiRecord) {
  const std::vector<uint8_t> gm = tableBytes(0);
  const std::vector<uint8_t> mt32 = tableBytes(1);
  EXPECT_EQ(recordOf(mt32, 28), recordOf(gm, 38)) << "SYNTHBASS1 is SYNTH BASS 1";
  EXPECT_EQ(recordOf(mt32, 0), recordOf(gm, 0));
  // Compares the sound only: recordOf leaves the name out, and names differ between the two maps.
  for (size_t program = 0; program < 128; ++program) {
    if (program == 32) continue;  // FANTASY has its own
    bool found = false;
    for (size_t other = 0; other < 128 && !found; ++other) {
      found = recordOf(mt32, program) == recordOf(gm, other);
    }
    EXPECT_TRUE(found) << "MT-32 program " << program;
  }
}

// Both outputs: the patch tables' records and the whole bank of the shared-voice devices.
TEST(GenmidiBank, TheCommittedBankIsTheConvertersOutput) {
  const std::filesystem::path wad = "/usr/share/games/doom/freedoom2.wad";
  // The converter needs this file as its input, so without it the test is skipped, not failed.
  if (!std::filesystem::exists(wad)) GTEST_SKIP() << "the freedoom package is not installed";
  const test_support::ScratchFolder scratch;
  const std::array<std::string_view, 2> outputs = {"genmidi_instruments.inc", "genmidi_bank.inc"};
  const std::string command = std::string(CONVERT_GENMIDI) + " " + wad.string() + " " +
                              (scratch.root() / outputs[0]).string() + " " +
                              (scratch.root() / outputs[1]).string();
  // A converter that fails stops the test here, before its missing output could be compared.
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto contents = [](const std::filesystem::path& path) {
    // Binary mode keeps line endings as they are, so the comparison is byte for byte. A file that
    // cannot be opened reads as empty text.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  for (const std::string_view output : outputs) {
    SCOPED_TRACE(std::string(output));
    const std::string converted = contents(scratch.root() / output);
    // Without this, two unreadable files would both be empty and would pass as equal.
    EXPECT_FALSE(converted.empty());
    // A plain comparison: the files are too long to print.
    EXPECT_TRUE(converted == contents(std::filesystem::path(PLOVEN_SOURCE_DIR) / "adlib" / output))
        << "the committed file differs from the converter's output; adlib/PATCH_BANK.md says "
           "how to regenerate it";
    std::filesystem::remove(scratch.root() / output);
  }
}

TEST_F(InstrumentsTest, ProgramZeroOfTheGeneralMidiTableLoadsThePiano) {
  // Reading the table also selects map 0, so the program change below loads from this same table.
  const std::vector<uint8_t> table = tableBytes(0);
  const InstrumentRecord piano = GivenRecords[0].record;
  EXPECT_TRUE(std::equal(table.begin() + 52, table.begin() + 80, piano.operator1.begin()))
      << "record bytes 52 to 79 of the table";
  cardLog.clearLog();
  EXPECT_EQ(driver.AdlibProgramChange(0, 0), 0);
  // Twelve fields for two operators, plus feedback and connection once each, make 26 writes.
  EXPECT_EQ(takeWrites().size(), 26u);
  const std::array<uint8_t, RegisterCount> chip = registers();
  EXPECT_EQ(chip[0x40], 0x4F) << "KSL 1, total level 15";
  EXPECT_EQ(chip[0x43], 0x04) << "KSL 0, total level 4";
}

TEST_F(InstrumentsTest, TheControlSlotSelectsAMapOrRefuses) {
  const midi::MidiDevice device = driver.melodicDevice();
  const midi::DeviceSlot& control = device[midi::Slot::Control];
  // An accepted map answers with the address of its table, a far pointer packed into the 32-bit
  // value.
  const midi::SlotResult mt32 = control.routine(control.driver, {1, 0, 0, {}});
  EXPECT_FALSE(mt32.refused);
  EXPECT_EQ(platform::FarPtr::fromPacked(static_cast<uint32_t>(mt32.value)),
            *driver.AdlibSelectPatchMap(1));
  const midi::SlotResult other = control.routine(control.driver, {2, 0, 0, {}});
  EXPECT_TRUE(other.refused);

  // The MT-32 map is still the current one: program 32 loads FANTASY (operator 1 multiple 6).
  driver.AdlibProgramChange(0, 32);
  EXPECT_EQ(registers()[0x20] & 0x0F, 6);
  driver.AdlibSelectPatchMap(0);
  driver.AdlibProgramChange(0, 32);
  EXPECT_NE(registers()[0x20] & 0x0F, 6) << "General MIDI 32 is another instrument";
}

// Ignored changes answer in two ways. A program beyond 127 or a channel without a melodic voice
// gives -1, while fixed programs and the channels from 6 up in percussive mode give 0. In neither
// case may anything reach the chip.
TEST_F(InstrumentsTest, ProgramChangesThatChangeNothing) {
  EXPECT_EQ(driver.AdlibProgramChange(0, 128), -1);
  for (uint16_t channel = 9; channel <= 15; ++channel) {
    EXPECT_EQ(driver.AdlibProgramChange(channel, 5), -1) << "melodic channel " << channel;
  }
  EXPECT_THAT(takeWrites(), IsEmpty());

  info.openFlags = midi::open_flags::FixedPrograms;
  EXPECT_EQ(driver.AdlibProgramChange(0, 5), 0) << "fixed programs keep the piano";
  EXPECT_THAT(takeWrites(), IsEmpty());
  // Lifts the flag again, or it would be the reason why the percussive changes below write
  // nothing.
  info.openFlags = 0;

  ASSERT_EQ(driver.AdlibSetMode(1), 0);
  // Switching the mode writes registers of its own, which must not count against the program
  // changes.
  cardLog.clearLog();
  for (uint16_t channel = 6; channel <= 15; ++channel) {
    EXPECT_EQ(driver.AdlibProgramChange(channel, 5), 0) << "percussive channel " << channel;
  }
  EXPECT_THAT(takeWrites(), IsEmpty());
}

class CmfInstrumentsTest : public InstrumentsTest {
 protected:
  // An image with three instruments at offset 10h, after some bytes of its own.
  void SetUp() override {
    // The melodic open comes first, so it runs before the song is marked as a CMF file.
    InstrumentsTest::SetUp();
    // The filler EEh fills every byte that is not set below, so a load from a wrong offset shows
    // in the registers.
    image.assign(0x10 + 3 * 16, 0xEE);
    // The bytes are register images in pairs, operator 1 before operator 2, for 20h, 40h, 60h, 80h
    // and E0h, followed by a single byte for C0h. The last five carry nothing that is checked.
    const std::array<uint8_t, 16> example = {0x21, 0x21, 0x8F, 0x8F, 0xF2, 0xF2, 0x53, 0x53,
                                             0x00, 0x01, 0x0B, 0,    0,    0,    0,    0};
    std::copy(example.begin(), example.end(), image.begin() + 0x10);
    // Instruments 1 and 2 repeat their own number over the 11 bytes that carry register values.
    for (size_t i = 1; i < 3; ++i) {
      std::fill_n(image.begin() + 0x10 + 16 * static_cast<long>(i), 11, static_cast<uint8_t>(i));
    }
    song.window = image;
    song.cmfInstrumentOffset = 0x10;
    // This is the number of the last instrument, not a count: 2 stands for three instruments.
    song.cmfLastInstrument = 2;
    info.fileFlags = midi::file_flags::Cmf;
  }

  std::vector<uint8_t> image;
};

TEST_F(CmfInstrumentsTest, TheRegisterImagesOfTheExampleComeBackOnTheChip) {
  EXPECT_EQ(driver.AdlibProgramChange(2, 0), 0);
  const std::array<uint8_t, RegisterCount> chip = registers();
  // Voice 2 is operators 2 and 5, offsets 02h and 05h.
  for (int offset : {0x02, 0x05}) {
    EXPECT_EQ(chip[0x20 + offset], 0x21) << "multiple 1, sustaining";
    EXPECT_EQ(chip[0x40 + offset], 0x8F) << "KSL 2, total level 15";
    EXPECT_EQ(chip[0x60 + offset], 0xF2) << "attack 15, decay 2";
    EXPECT_EQ(chip[0x80 + offset], 0x53) << "sustain level 5, release 3";
  }
  EXPECT_EQ(chip[0xE2], 0x00);
  EXPECT_EQ(chip[0xE5], 0x01);
  // The byte is taken over unchanged: 5 << 1 for the feedback and bit 0 for additive output make
  // 0Bh.
  EXPECT_EQ(chip[0xC2], 0x0B) << "feedback 5, additive";
  cardLog.clearLog();
  // A level of 127 leaves the instrument's own total level of 15 in place, so 8Fh is written again
  // with its KSL bits intact.
  driver.AdlibSetLevel(2, 60, 127);
  EXPECT_EQ(takeWrites(), (Writes{{0x45, 0x8F}})) << "additive: only operator 2's level";
}

TEST_F(CmfInstrumentsTest, ProgramsUpToTheFilesLastInstrumentLoad) {
  for (uint16_t program = 0; program <= 2; ++program) {
    EXPECT_EQ(driver.AdlibProgramChange(1, program), 0) << program;
    EXPECT_EQ(takeWrites().size(), 26u) << program;
  }
  // Program 3 is the first one past the last instrument and must be refused before anything is
  // written.
  EXPECT_EQ(driver.AdlibProgramChange(1, 3), -1);
  EXPECT_THAT(takeWrites(), IsEmpty());
}

// The flag that keeps the piano for ordinary songs gives way here, as a CMF song brings the
// instruments it was written for.
TEST_F(CmfInstrumentsTest, FixedProgramsDoNotStopACmfFilesOwnInstruments) {
  info.openFlags = midi::open_flags::FixedPrograms;
  EXPECT_EQ(driver.AdlibProgramChange(1, 1), 0);
  EXPECT_EQ(takeWrites().size(), 26u);
}

TEST_F(CmfInstrumentsTest, AFileWithoutInstrumentsOrWithItsBlockCutShortLoadsNothing) {
  // FFFFh marks a file without instruments; taken as a plain number, it would let any program
  // through.
  song.cmfLastInstrument = 0xFFFF;
  EXPECT_EQ(driver.AdlibProgramChange(1, 0), -1);
  // Instrument 3 would start at 10h + 3 * 16 = 40h, exactly where the 64-byte image ends.
  song.cmfLastInstrument = 3;  // claims a fourth instrument that the image does not hold
  EXPECT_EQ(driver.AdlibProgramChange(1, 3), -1);
  // Even instrument 0 now lies outside the image. Its end would be FFF0h + 10h = 10000h, which
  // wraps to 0 in 16 bits, so the bounds have to be checked in a wider type.
  song.cmfInstrumentOffset = 0xFFF0;
  EXPECT_EQ(driver.AdlibProgramChange(1, 0), -1);
  EXPECT_THAT(takeWrites(), IsEmpty());
}

// An event's bytes and what must follow from them: whether the chip is written, which device the
// song info names, and whether percussive mode is on afterwards.
struct EventCase {
  const char* name;
  std::vector<uint8_t> data;
  bool writes;
  uint16_t device;
  bool percussive;
};

// Appends the start of a record, 28 bytes for a whole one, with values that repeat 0 to 7.
std::vector<uint8_t> withRecord(std::vector<uint8_t> start, size_t recordBytes) {
  for (size_t i = 0; i < recordBytes; ++i) start.push_back(static_cast<uint8_t>(i % 8));
  return start;
}

// The first two bytes are the command, high byte first, and its argument follows. Mode 1 also sets
// the device to 1, while mode 2 turns on the same mode and leaves the device alone. A command cut
// short must change nothing but the flag.
const std::vector<EventCase> EventCases = {
    {"instrument for voice 3", withRecord({0x00, 0x01, 0x03}, 28), true, 0, false},
    {"instrument cut short", withRecord({0x00, 0x01, 0x03}, 27), false, 0, false},
    {"melodic mode", {0x00, 0x02, 0x00}, true, 0, false},
    {"percussive mode", {0x00, 0x02, 0x01}, true, 1, true},
    {"percussive mode, device kept", {0x00, 0x02, 0x02}, true, 0, true},
    {"mode without its argument", {0x00, 0x02}, false, 0, false},
    {"bend range", {0x00, 0x03, 0x0C}, false, 0, false},
    {"bend range without its argument", {0x00, 0x03}, false, 0, false},
    {"an unknown command", {0x00, 0x04, 0x01, 0x02}, false, 0, false},
    {"only the command's high byte", {0x00}, false, 0, false},
    {"no data", {}, false, 0, false},
};

TEST_F(InstrumentsTest, SequencerEventsMarkTheFileAndCarryOutTheirCommand) {
  for (const EventCase& c : EventCases) {
    SCOPED_TRACE(c.name);
    // Opening again undoes the mode and instruments of the previous case, so the cases do not
    // depend on their order.
    openMelodic();
    info.fileFlags = 0;
    info.device = 0;
    driver.AdlibSequencerEvent(c.data);
    EXPECT_EQ(info.fileFlags, midi::file_flags::AdlibEventMet);
    // Has to come before the note below, whose own writes would otherwise be counted.
    EXPECT_EQ(takeWrites().empty(), !c.writes);
    EXPECT_EQ(info.device, c.device);
    EXPECT_EQ(driver.AdlibNoteOn(10, 60) == 0, c.percussive) << "voice 10 only in percussive mode";
  }
}

// Builds the event as it stands in a song, 3 bytes of command and voice and then 13 + 13 + 1 + 1
// of the record. Program 73 has attack 7 and decay 7, so 68h must hold 77h, and feedback 3 with
// connection 1 gives 3 << 1 | 0 = 06h.
TEST_F(InstrumentsTest, SequencerEventLoadsTheRecordThatFollows) {
  std::vector<uint8_t> event = {0x00, 0x01, 0x03};
  const InstrumentRecord flute = GivenRecords[4].record;
  event.insert(event.end(), flute.operator1.begin(), flute.operator1.end());
  event.insert(event.end(), flute.operator2.begin(), flute.operator2.end());
  event.push_back(flute.waveform1);
  event.push_back(flute.waveform2);
  driver.AdlibSequencerEvent(event);
  const std::array<uint8_t, RegisterCount> chip = registers();
  // Voice 3 is operators 6 and 9, offsets 08h and 0Bh.
  EXPECT_EQ(chip[0x48], 22) << "operator 1: KSL 0, total level 22";
  EXPECT_EQ(chip[0x4B], 0x80) << "operator 2: KSL 2, total level 0";
  EXPECT_EQ(chip[0x68], 0x77);
  EXPECT_EQ(chip[0xC3], 0x06) << "feedback 3, frequency modulation";
}

TEST_F(InstrumentsTest, SequencerEventSetsTheBendRangeWithinItsLimit) {
  // Note 60 bent fully down: C an octave lower (F-number 2B2h) with range 12, B below with 13.
  const auto fnumberAfterFullBendDown = [this] {
    driver.AdlibPitchBend(0, 0);
    driver.AdlibNoteOn(0, 60);
    const std::array<uint8_t, RegisterCount> chip = registers();
    // Joins the F-number from its two high bits in B0h and its low byte in A0h. The mask drops the
    // octave and the key-on bit, so a C gives 2B2h in either octave.
    return (chip[0xB0] & 0x03) << 8 | chip[0xA0];
  };
  driver.AdlibSequencerEvent(std::vector<uint8_t>{0x01, 0x03, 0x0C});
  EXPECT_EQ(fnumberAfterFullBendDown(), 0x2B2) << "12 semitones; only the low byte is the command";
  driver.AdlibSequencerEvent(std::vector<uint8_t>{0x00, 0x03, 0x0D});
  EXPECT_EQ(fnumberAfterFullBendDown(), 0x2B2) << "13 is ignored";
}

}  // namespace
}  // namespace adlib::test
