/*
 * Drives VgmWriter through open, onOplWrite and finish and reads the file back from disk. capture
 * makes one such run; decode then walks the command stream and adds up its waits, so each write
 * gets a sample number to compare with SampleClock. Header fields and the tag are read by offset,
 * an offset field counting from its own position. Clocks count from the origin given to open, and
 * finish sets where the log ends.
 */
#include "platform/output/vgm_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace platform {
namespace {

using test_support::ScratchFolder;

// Reads a 32-bit value by copy, since the offset need not be aligned. The file stores the low byte
// first, as the host must too, and the caller makes sure four bytes are there.
uint32_t field(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

std::vector<uint8_t> capture(const ScratchFolder& folder, const std::vector<OplWrite>& writes,
                             uint64_t origin, uint64_t end) {
  const std::string path = folder.path("capture.vgm");
  VgmWriter::Opened opened = VgmWriter::open(path, origin);
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
  // return; the empty result then stands for the failure.
  EXPECT_NE(opened.writer, nullptr) << opened.error;
  if (!opened.writer) return {};
  for (const OplWrite& write : writes) opened.writer->onOplWrite(write);
  EXPECT_EQ(opened.writer->finish(end), "");
  // Read while the writer still exists, so finish itself must have brought every byte to the file.
  return ScratchFolder::bytes(path);
}

// The command stream after the header, read back: each write with the samples waited before it.
struct Decoded {
  std::vector<std::pair<uint64_t, OplWrite>> writes;  // samples waited so far, write (no clock)
  uint64_t samples = 0;
  bool ended = false;
  size_t endOffset = 0;
};

Decoded decode(const std::vector<uint8_t>& bytes) {
  Decoded decoded;
  // The field holds the distance from itself to the data: 0x34 + 0x4C = 0x80.
  size_t at = 0x34 + field(bytes, 0x34);
  while (at < bytes.size() && !decoded.ended) {
    const uint8_t command = bytes[at++];
    if (command == vgm::WriteYm3812) {
      decoded.writes.push_back({decoded.samples, {0, bytes[at], bytes[at + 1]}});
      at += 2;
    } else if (command == vgm::Wait) {
      decoded.samples += bytes[at] | bytes[at + 1] << 8;
      at += 2;
    } else if (command == vgm::WaitNtscFrame) {
      decoded.samples += vgm::NtscFrameSamples;
    } else if (command == 0x63) {
      decoded.samples += 882;
    } else if (command >= vgm::WaitShort && command <= vgm::WaitShort + 15) {
      // The low four bits hold one less than the wait: 0x70 is 1 sample, 0x7F is 16.
      decoded.samples += command - vgm::WaitShort + 1u;
    } else if (command == vgm::EndOfData) {
      decoded.ended = true;
      decoded.endOffset = at;
    } else {
      // Without knowing the command its length is unknown too, so nothing after it can be read;
      // ended stays false.
      ADD_FAILURE() << "unknown command " << int{command} << " at " << at - 1;
      break;
    }
  }
  return decoded;
}

TEST(VgmWriter, HeaderNamesAYm3812AndTheWholeLength) {
  ScratchFolder folder;
  const uint64_t origin = 5'000;
  // The extra 17 clocks are less than one sample of about 27, so the length must stay at 3 *
  // 44,100 = 132,300.
  const uint64_t end = origin + 3 * PitClockHz + 17;
  const std::vector<uint8_t> bytes =
      capture(folder, {{origin + 100, 0x20, 0x01}, {origin + PitClockHz, 0xB0, 0x31}}, origin, end);
  ASSERT_GE(bytes.size(), 0x80u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "Vgm ");
  EXPECT_EQ(field(bytes, 0x04), bytes.size() - 4) << "end-of-file offset";
  EXPECT_EQ(field(bytes, 0x08), 0x151u) << "version";
  const size_t tag = 0x14 + field(bytes, 0x14);
  ASSERT_LT(tag + 12, bytes.size()) << "a GD3 tag";
  EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(tag),
                        bytes.begin() + static_cast<long>(tag) + 4),
            "Gd3 ");
  EXPECT_EQ(field(bytes, 0x18), 3u * 44'100) << "total samples";
  EXPECT_EQ(field(bytes, 0x1C), 0u) << "no loop";
  EXPECT_EQ(field(bytes, 0x20), 0u) << "no loop samples";
  EXPECT_EQ(field(bytes, 0x34), 0x80u - 0x34) << "data right after the 1.51 header";
  EXPECT_EQ(field(bytes, 0x50), 3'579'545u) << "YM3812 clock";
  for (size_t offset = 0x0C; offset < 0x80; offset += 4) {
    if (offset == 0x14 || offset == 0x18 || offset == 0x34 || offset == 0x50) continue;
    EXPECT_EQ(field(bytes, offset), 0u) << "no other chip, field " << offset;
  }
  const Decoded decoded = decode(bytes);
  EXPECT_TRUE(decoded.ended);
  EXPECT_EQ(decoded.endOffset, tag) << "the end marker closes the commands, the tag follows";
  // Twelve bytes of tag name, version and length come before the text that the length counts.
  EXPECT_EQ(tag + 12 + field(bytes, tag + 8), bytes.size()) << "the tag closes the file";
  EXPECT_EQ(decoded.samples, 3u * 44'100);
}

// Silences go in frame waits, the rest in the shortest command.
TEST(VgmWriter, WaitsAreFramesAndThenTheShortestCommandForTheRest) {
  const SampleClock timing(vgm::SampleRate, 0);
  // Frames of 735 samples are taken out first, which is why 882 becomes 0x62 and a wait of 147 and
  // not the single command 0x63. A rest of 1 to 16 fits one byte; from 17 up it takes three.
  const struct {
    uint64_t gap;
    std::vector<uint8_t> commands;
  } cases[] = {
      {0, {}},
      {1, {0x70}},
      {16, {0x7F}},
      {17, {0x61, 17, 0}},
      {734, {0x61, 0xDE, 0x02}},
      {735, {0x62}},
      {736, {0x62, 0x70}},
      {882, {0x62, 0x61, 147, 0}},
      {3 * 735, {0x62, 0x62, 0x62}},
      {3 * 735 + 16, {0x62, 0x62, 0x62, 0x7F}},
  };
  for (const auto& wait : cases) {
    ScratchFolder folder;
    const uint64_t first = timing.firstClockOf(10);
    // The second write on the last clock of its sample, where rounding would go wrong.
    const uint64_t second = timing.firstClockOf(10 + wait.gap + 1) - 1;
    const std::vector<uint8_t> bytes =
        capture(folder, {{first, 0xA0, 0x44}, {second, 0xB0, 0x32}}, 0, second);
    // 0x79 waits the 10 samples before the first write. The log ends on the second write's clock,
    // so no wait stands before the end marker 0x66.
    std::vector<uint8_t> expected = {0x79, 0x5A, 0xA0, 0x44};
    expected.insert(expected.end(), wait.commands.begin(), wait.commands.end());
    expected.insert(expected.end(), {0x5A, 0xB0, 0x32, 0x66});
    const auto tag = static_cast<long>(0x14 + field(bytes, 0x14));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 0x80, bytes.begin() + tag), expected)
        << "gap " << wait.gap;
  }
}

TEST(VgmWriter, WritesKeepTheirExactSampleOverAnHour) {
  ScratchFolder folder;
  const SampleClock timing(vgm::SampleRate, 0);
  std::vector<OplWrite> writes;
  // A write every 55 ms of an hour, several at the same instant now and then.
  for (uint64_t clock = 1; clock < 3600 * PitClockHz; clock += 65'536) {
    writes.push_back({clock, 0xB0, 0x20});
    // 65,536 leaves 2 when divided by 7, so every seventh write gets a twin at the same clock, and
    // no wait may come between them.
    if (clock % 7 == 0) writes.push_back({clock, 0xB1, 0x20});
  }
  const std::vector<uint8_t> bytes = capture(folder, writes, 0, 3600 * PitClockHz);
  const Decoded decoded = decode(bytes);
  ASSERT_EQ(decoded.writes.size(), writes.size());
  for (size_t i = 0; i < writes.size(); ++i) {
    // The decoded position is a running sum of waits, so one rounding slip would shift the later
    // writes as well.
    ASSERT_EQ(decoded.writes[i].first, timing.sampleAt(writes[i].clock)) << "write " << i;
    ASSERT_EQ(decoded.writes[i].second.reg, writes[i].reg);
  }
  EXPECT_EQ(field(bytes, 0x18), 3600u * 44'100);
}

// The tag's strings, read back from their UTF-16.
std::vector<std::string> gd3Strings(const std::vector<uint8_t>& bytes) {
  const size_t tag = 0x14 + field(bytes, 0x14);
  // Starts with one empty string to fill; each zero unit closes it and opens the next, so the last
  // terminator leaves an extra one to drop.
  std::vector<std::string> strings(1);
  for (size_t at = tag + 12; at + 1 < bytes.size(); at += 2) {
    const int unit = bytes[at] | bytes[at + 1] << 8;
    if (unit == 0) {
      strings.emplace_back();
    } else {
      strings.back() += static_cast<char>(unit);
    }
  }
  strings.pop_back();
  return strings;
}

TEST(VgmWriter, TheTagNamesTheSongsAndTheSystem) {
  ScratchFolder folder;
  const std::string path = folder.path("tagged.vgm");
  VgmWriter::Opened opened = VgmWriter::open(path, 0);
  ASSERT_NE(opened.writer, nullptr) << opened.error;
  opened.writer->addTitle("GRABBAG.MID");
  opened.writer->addTitle("2.CMF");
  opened.writer->addTitle("GRABBAG.MID");  // a loop or a repeat names no song twice
  opened.writer->onOplWrite({100, 0x20, 0x01});
  ASSERT_EQ(opened.writer->finish(PitClockHz), "");
  const std::vector<uint8_t> bytes = ScratchFolder::bytes(path);
  EXPECT_EQ(field(bytes, 0x14 + field(bytes, 0x14) + 4), 0x100u) << "GD3 1.00";
  const std::vector<std::string> strings = gd3Strings(bytes);
  ASSERT_EQ(strings.size(), 11u);
  EXPECT_EQ(strings[0], "GRABBAG.MID, 2.CMF") << "the track's name";
  EXPECT_EQ(strings[4], vgm::SystemName) << "the system's name";
  EXPECT_EQ(strings[9], "PLOVEN") << "who made the log";
}

TEST(VgmWriter, TheHeaderIsKeptUpToDateWhileTheLogGrows) {
  ScratchFolder folder;
  const std::string path = folder.path("growing.vgm");
  VgmWriter::Opened opened = VgmWriter::open(path, 0);
  ASSERT_NE(opened.writer, nullptr) << opened.error;
  // A log read before its first refresh is a VGM file already: an empty one.
  const std::vector<uint8_t> opening = ScratchFolder::bytes(path);
  // The writer is still open here, so the header must reach the disk at open and not wait for
  // finish.
  ASSERT_EQ(opening.size(), 0x80u);
  EXPECT_EQ(std::string(opening.begin(), opening.begin() + 4), "Vgm ");
  EXPECT_EQ(field(opening, 0x04), 0x80u - 4);
  // Ten seconds of a write every 10 ms, and the log read as a killed run would leave it.
  for (uint64_t ms = 0; ms < 10'000; ms += 10) {
    opened.writer->onOplWrite({clocksFromMicroseconds(ms * 1000), 0xB0, 0x20});
  }
  // Read without finish: the last write is at 9.99 s, and the size in the header must fit what is
  // on disk at this moment.
  const std::vector<uint8_t> unfinished = ScratchFolder::bytes(path);
  ASSERT_GE(unfinished.size(), 0x80u);
  EXPECT_EQ(std::string(unfinished.begin(), unfinished.begin() + 4), "Vgm ");
  EXPECT_EQ(field(unfinished, 0x04), unfinished.size() - 4) << "the header covers the file";
  EXPECT_GE(field(unfinished, 0x18), (10u - 2 * VgmWriter::HeaderRefreshSeconds) * 44'100)
      << "within a refresh of the last write";
  EXPECT_EQ(opened.writer->finish(10 * PitClockHz), "");
}

// The runs go to different folders, so neither the path nor the time of the run may get into the
// bytes.
TEST(VgmWriter, TheSameWritesGiveTheSameBytes) {
  const std::vector<OplWrite> writes = {
      {10, 0x01, 0x20}, {90'000, 0xA0, 0x57}, {90'000, 0xB0, 0x31}};
  ScratchFolder first;
  const std::vector<uint8_t> once = capture(first, writes, 0, 2 * PitClockHz);
  ScratchFolder second;
  EXPECT_EQ(capture(second, writes, 0, 2 * PitClockHz), once);
}

TEST(VgmWriter, AnUnwritablePathIsReportedAtOpen) {
  ScratchFolder folder;
  const std::string path = folder.path("missing/capture.vgm");
  const VgmWriter::Opened opened = VgmWriter::open(path, 0);
  EXPECT_EQ(opened.writer, nullptr);
  EXPECT_NE(opened.error.find(path), std::string::npos) << opened.error;
}

TEST(VgmWriter, AFullDiskIsReportedAtTheEnd) {
  ScratchFolder folder;
  const std::string path = folder.path("full.vgm");
  // /dev/full opens normally and fails writes for lack of space, so open still returns a writer
  // and the failure has to be kept until finish reports it.
  std::filesystem::create_symlink("/dev/full", path);
  VgmWriter::Opened opened = VgmWriter::open(path, 0);
  ASSERT_NE(opened.writer, nullptr) << opened.error;
  opened.writer->onOplWrite({100, 0x20, 0x01});
  EXPECT_NE(opened.writer->finish(PitClockHz).find(path), std::string::npos);
}

}  // namespace
}  // namespace platform
