// DOS: files by DOS name, error numbers, memory blocks and the exit list.
#include "platform/firmware/dos.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/firmware/dos_names.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "platform/registers.h"
#include "tests/support/scratch_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Gives each test a small folder tree and a machine that mounts it. The order of the fields
// matters: root_ refers into scratch_, so scratch_ has to be constructed first, and machine_,
// declared last, is destroyed before the folder object it works in.
class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Folder and file names are in mixed case on the host, so the upper-case DOS names in the
    // tests match only if case is ignored.
    fs::create_directories(root_ / "Songs" / "cmf");
    write("Songs/cmf/Zardoz.cmf", "CTMF");
    write("list.rsp", "one.mid /d0\r\n\r\n;comment\r\nlast line");
    // The literal is split because a hex escape takes every hex digit that follows: joined up, the
    // "a" of "after" would become part of the character code.
    write("text.txt",
          "before\x1a"
          "after");
  }
  void write(const std::string& name, const std::string& bytes) {
    // Binary mode keeps CR LF and Ctrl-Z as given on every host. The temporary stream closes at
    // the end of the statement, so the bytes are in the file before a test opens it.
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  // Built on the first call and kept, so handles opened through one call stay valid in the next.
  Machine& machine() {
    if (!machine_) {
      MachineConfig config;
      config.dos.root = root_;
      // One level below C:'s root, so a single ".." reaches list.rsp. D: is a folder inside C:'s
      // tree, which lets the cases show that ".." from D: cannot climb into it.
      config.dos.currentDirectory = root_ / "Songs";
      config.dos.drives['D'] = root_ / "Songs" / "cmf";
      machine_ = std::make_unique<Machine>(config);
    }
    return *machine_;
  }

  test_support::ScratchFolder scratch_;
  const fs::path& root_ = scratch_.root();
  std::unique_ptr<Machine> machine_;
};

TEST_F(DosFiles, NamesAreFoundCaseInsensitivelyComponentByComponent) {
  struct Case {
    const char* name;
    int16_t error;
  };
  // A missing last component is "file not found", and a missing or unusable folder before it is
  // "path not found". In "D:..\\..\\LIST.RSP" both ".." stay at D:'s root, which holds only
  // Zardoz.cmf, so the file is not found there.
  const Case cases[] = {
      {"CMF\\ZARDOZ.CMF", dos_error::None},             // relative to the current directory
      {"cmf/zardoz.cmf", dos_error::None},              // "/" is a separator too
      {"\\SONGS\\CMF\\ZARDOZ.CMF", dos_error::None},    // rooted at C:'s folder
      {"C:\\SONGS\\CMF\\ZARDOZ.CMF", dos_error::None},  // C: is that folder
      {"..\\LIST.RSP", dos_error::None},
      // ".." stops at a drive's root, and each drive reaches only its own folder.
      {"..\\..\\..\\LIST.RSP", dos_error::None},
      {"C:\\..\\..\\LIST.RSP", dos_error::None},
      {"D:ZARDOZ.CMF", dos_error::None},
      {"d:\\..\\ZARDOZ.CMF", dos_error::None},
      {"D:..\\..\\LIST.RSP", dos_error::FileNotFound},
      {"Z:\\LIST.RSP", dos_error::PathNotFound},  // a drive nobody mounted
      {"CMF\\MISSING.CMF", dos_error::FileNotFound},
      {"NOWHERE\\ZARDOZ.CMF", dos_error::PathNotFound},
      {"..\\LIST.RSP\\X.MID", dos_error::PathNotFound},  // a file used as a folder
      {"CMF", dos_error::PathFileAccess},
      {"", dos_error::BadFileName},
      {"A*B.MID", dos_error::BadFileName},
      {"C:", dos_error::BadFileName},
  };
  for (const Case& c : cases) {
    int handle = -1;
    EXPECT_EQ(machine().dos().open(c.name, handle), c.error) << c.name;
    // Only a successful open yields a handle to close; after an error there is nothing to give
    // back.
    if (c.error == dos_error::None) machine().dos().close(handle);
  }
}

TEST_F(DosFiles, ErrorNumbersAreFileErrorsAndDistinct) {
  for (int16_t error : {dos_error::FileNotFound, dos_error::PathNotFound, dos_error::DeviceIo,
                        dos_error::BadFileName}) {
    EXPECT_GT(error, 10);
  }
  EXPECT_NE(dos_error::FileNotFound, dos_error::PathNotFound);
  EXPECT_NE(dos_error::FileNotFound, dos_error::DeviceIo);
  EXPECT_NE(dos_error::PathNotFound, dos_error::DeviceIo);
}

TEST_F(DosFiles, TextLinesEndAtCrLfAndCtrlZ) {
  // The end is reported by a call of its own, after the last line, even when that line lacks a CR
  // LF. The loop can therefore drop the line that comes with the end flag without losing text, and
  // a blank line is kept as an empty string.
  Dos& dos = machine().dos();
  int handle = -1;
  ASSERT_EQ(dos.open("..\\LIST.RSP", handle), 0);
  std::vector<std::string> lines;
  std::string line;
  bool end = false;
  while (dos.readLine(handle, line, end) == 0 && !end) lines.push_back(line);
  dos.close(handle);
  EXPECT_EQ(lines, (std::vector<std::string>{"one.mid /d0", "", ";comment", "last line"}));

  ASSERT_EQ(dos.open("\\TEXT.TXT", handle), 0);
  ASSERT_EQ(dos.readLine(handle, line, end), 0);
  EXPECT_EQ(line, "before");
  ASSERT_EQ(dos.readLine(handle, line, end), 0);
  EXPECT_TRUE(end) << "nothing is read past Ctrl-Z";
}

TEST_F(DosFiles, BinaryReadAndLength) {
  Dos& dos = machine().dos();
  int handle = -1;
  ASSERT_EQ(dos.open("CMF\\ZARDOZ.CMF", handle), 0);
  uint32_t length = 0;
  ASSERT_EQ(dos.fileLength(handle, length), 0);
  EXPECT_EQ(length, 4u);
  // Twice the size of the file: a read that meets the end succeeds and tells the shorter length in
  // count.
  std::array<uint8_t, 8> buffer{};
  size_t count = 0;
  ASSERT_EQ(dos.read(handle, buffer, count), 0);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(buffer[0], 'C');
  dos.close(handle);
  EXPECT_EQ(dos.read(handle, buffer, count), dos_error::DeviceIo) << "a closed handle fails";
}

TEST(DosMemory, BlocksDoNotOverlapAndFreedSpaceIsReused) {
  Machine machine;
  // Sizes are in paragraphs of 16 bytes and the result is a segment, with 0 meaning failure.
  // Segments count in the same unit, so the second block must start at least 0x1000 above the
  // first.
  const uint16_t first = machine.dos().allocate(0x1000);  // 64 KB
  const uint16_t second = machine.dos().allocate(0x0FA1);
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  EXPECT_GE(second, first + 0x1000);
  machine.dos().release(first);
  // The small block goes into the 0x1000 paragraphs just freed, at their start.
  EXPECT_EQ(machine.dos().allocate(0x100), first);
  EXPECT_EQ(machine.dos().allocate(0xA000), 0) << "more than conventional memory";
}

// The largest free block is the largest gap between blocks or after the last, and it is exactly
// what allocate() gives; function 48h tells it in BX when it refuses.
TEST(DosMemory, TheLargestFreeBlockIsTheLargestGapAndAllocatesWhole) {
  Machine machine;
  Dos& dos = machine.dos();
  const uint32_t empty = dos.largestFreeBlock();
  const uint16_t first = dos.allocate(0x1000);
  const uint16_t second = dos.allocate(0x2000);
  const uint16_t third = dos.allocate(0x100);
  EXPECT_EQ(dos.largestFreeBlock(), empty - 0x3100) << "after the last block";
  dos.release(second);
  // The freed 0x2000 paragraphs form a gap of their own, cut off from the end by the third block,
  // and the space after that block is still the larger.
  EXPECT_EQ(dos.largestFreeBlock(), empty - 0x3100);
  dos.release(third);
  EXPECT_EQ(dos.largestFreeBlock(), empty - 0x1000) << "the gap and the end joined";
  const uint16_t whole = dos.allocate(dos.largestFreeBlock());
  EXPECT_EQ(whole, first + 0x1000);
  EXPECT_EQ(dos.largestFreeBlock(), 0u);
  dos.release(first);
  EXPECT_EQ(dos.largestFreeBlock(), 0x1000u) << "a gap before a block";
  Registers registers;
  registers.ax = 0x4800;
  // One paragraph more than the largest gap, so the request must fail with error 8, not enough
  // memory, and name 0x1000 as what could be had.
  registers.bx = 0x1001;
  machine.interrupt(Dos::Vector, registers);
  EXPECT_TRUE(registers.carry);
  EXPECT_EQ(registers.ax, 8);
  EXPECT_EQ(registers.bx, 0x1000);
}

TEST(DosMemory, FreeingABlockDosNeverHandedOutFails) {
  Machine machine;
  const uint16_t block = machine.dos().allocate(0x10);
  Registers registers;
  registers.ax = 0x4900;
  // A segment inside the block is not its start, so it must be refused with error 9, and the block
  // must survive for the second call to free.
  registers.es = static_cast<uint16_t>(block + 1);
  machine.interrupt(Dos::Vector, registers);
  EXPECT_TRUE(registers.carry);
  EXPECT_EQ(registers.ax, 9);
  // AX is loaded again because the failed call left its error number there.
  registers.ax = 0x4900;
  registers.es = block;
  machine.interrupt(Dos::Vector, registers);
  EXPECT_FALSE(registers.carry);
}

TEST(DosExitList, HoldsThirtyTwoRoutinesRunLatestFirst) {
  Machine machine;
  std::vector<int> order;
  for (int i = 0; i < 32; ++i) {
    // Each routine captures its own i by value, so the recorded numbers show the running order: 31
    // first and 0 last.
    EXPECT_TRUE(machine.dos().addExitRoutine([&order, i] { order.push_back(i); }));
  }
  EXPECT_FALSE(machine.dos().addExitRoutine([] {})) << "the 33rd does not fit";
  // Control comes back here once the routines have run, which lets the test look at the order and
  // the exit code.
  machine.dos().terminate(158);
  ASSERT_EQ(order.size(), 32u);
  EXPECT_EQ(order.front(), 31);
  EXPECT_EQ(order.back(), 0);
  EXPECT_EQ(machine.dos().exitCode(), 158);
}

TEST(DosOutput, GoesWhereTheHostSays) {
  std::string printed;
  MachineConfig config;
  // The callback holds a reference to printed, which is declared before the machine and so
  // outlives it.
  config.dos.writeOutput = [&](std::string_view text) { printed += text; };
  Machine machine(config);
  machine.dos().print("PLOVEN: 0 \n");
  EXPECT_EQ(printed, "PLOVEN: 0 \n");
}

}  // namespace
}  // namespace platform
