#include "platform/hardware/memory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

#include "platform/hardware/vga_adapter.h"
#include "platform/hardware/vga_registers.h"
#include "platform/machine.h"

namespace platform {
namespace {

struct WideAccess {
  const char* name;
  FarPtr address;
};

// Words and double words are low byte first, and their bytes follow the offset as byte accesses
// would: wrapping at the end of the segment, and reaching the adapter inside the display window.
const WideAccess WideAccesses[] = {
    {"plain memory", {0x0100, 0x2000}},
    {"the end of a segment", {0xFFFF, 0x2000}},
    {"three bytes before the end of a segment", {0xFFFD, 0x2000}},
    {"just below the display window", {0xFFFE, 0x9000}},
    {"inside the display window", {0x0010, 0xA000}},
    {"at the end of the first megabyte", {0xFFFE, 0xFFFF}},
};

TEST(Memory, WideAccessesAreTheirBytesLowByteFirst) {
  for (const WideAccess& c : WideAccesses) {
    SCOPED_TRACE(c.name);
    auto machine = std::make_unique<Machine>();
    Memory& memory = machine->memory();
    machine->out16(0x3C4, 0x0102);  // in the display window, writes reach plane 0, which reads back
    memory.write32(c.address, 0x44332211);
    EXPECT_EQ(memory.read8(c.address), 0x11);
    EXPECT_EQ(memory.read8(c.address + 1), 0x22);
    EXPECT_EQ(memory.read8(c.address + 2), 0x33);
    EXPECT_EQ(memory.read8(c.address + 3), 0x44);
    EXPECT_EQ(memory.read32(c.address), 0x44332211u);
    EXPECT_EQ(memory.read16(c.address + 1), 0x3322);
    memory.write16(c.address + 2, 0xBBAA);
    EXPECT_EQ(memory.read8(c.address + 2), 0xAA);
    EXPECT_EQ(memory.read8(c.address + 3), 0xBB);
  }
}

TEST(Memory, AStringMoveGoesByteByByteForward) {
  auto machine = std::make_unique<Machine>();
  Memory& memory = machine->memory();
  const FarPtr at{0xFFFC, 0x2000};  // the move wraps at the end of the segment
  for (uint16_t i = 0; i < 8; ++i) memory.write8(at + i, static_cast<uint8_t>(i + 1));
  memory.moveString(at + 1, at, 6);  // overlapping: each byte written is read again next
  for (uint16_t i = 0; i < 8; ++i) {
    EXPECT_EQ(memory.read8(at + i), i < 7 ? 1 : 8) << i;
  }
}

// The graphics controller's write path and the sequencer's Map Mask.
struct WritePath {
  uint8_t mode, setReset, enableSetReset, rotate, bitMask, mapMask;
};

// Two machines whose planes hold the same mixed bytes and whose write path is set alike: one takes
// a run of accesses in one call, the other takes them one by one.
std::array<std::unique_ptr<Machine>, 2> twoMachinesOn(const WritePath& path) {
  std::array<std::unique_ptr<Machine>, 2> machines{std::make_unique<Machine>(),
                                                   std::make_unique<Machine>()};
  for (std::unique_ptr<Machine>& machine : machines) {
    VgaPlanes& planes = machine->adapter()->planes();
    for (uint32_t i = 0; i < VgaPlanes::PlaneSize; ++i) planes.words[i] = i * 2'654'435'761u;
    const auto gc = [&](uint8_t index, uint8_t value) {
      machine->out16(vga_port::GraphicsIndex, static_cast<uint16_t>(index | value << 8));
    };
    gc(vga_gc::Mode, path.mode);
    gc(vga_gc::SetReset, path.setReset);
    gc(vga_gc::EnableSetReset, path.enableSetReset);
    gc(vga_gc::DataRotate, path.rotate);
    gc(vga_gc::BitMask, path.bitMask);
    machine->out16(vga_port::SequencerIndex,
                   static_cast<uint16_t>(vga_seq::MapMask | path.mapMask << 8));
  }
  return machines;
}

void expectTheSameDisplay(Machine& run, Machine& oneByOne) {
  EXPECT_EQ(run.adapter()->planes().words, oneByOne.adapter()->planes().words);
  EXPECT_EQ(run.adapter()->planes().latches, oneByOne.adapter()->planes().latches);
  EXPECT_EQ(run.adapter()->memoryWrites(), oneByOne.adapter()->memoryWrites());
}

struct DisplayRun {
  const char* what;
  WritePath path;
  uint16_t offset, count;
};

// A string move of display bytes onto themselves, as a run of bytes filled under one Bit Mask
// draws: each byte read, loading the latches, and written back, whatever the write path.
const DisplayRun DisplayRuns[] = {
    {"Set/Reset replace", {0, 0x0A, 0x0F, 0x00, 0xFF, 0x0F}, 100, 40},
    {"Set/Reset XOR under a mask through two planes", {0, 0x0F, 0x0F, 0x18, 0x5A, 0x05}, 7, 9},
    {"Set/Reset AND wrapping at the end of the planes",
     {0, 0x06, 0x0F, 0x08, 0xFF, 0x0F},
     0xFFF8,
     16},
    {"the latches' own data, OR", {0, 0x00, 0x00, 0x10, 0xF0, 0x0F}, 3, 20},
    {"write mode 1", {1, 0x00, 0x00, 0x00, 0xFF, 0x0F}, 50, 12},
    {"no bytes", {0, 0x0A, 0x0F, 0x00, 0xFF, 0x0F}, 9, 0},
};

TEST(Memory, AStringMoveOfDisplayBytesOntoThemselvesRewritesEachInTurn) {
  for (const DisplayRun& c : DisplayRuns) {
    SCOPED_TRACE(c.what);
    const std::array<std::unique_ptr<Machine>, 2> machines = twoMachinesOn(c.path);
    const FarPtr at{c.offset, Memory::DisplaySegment};
    machines[0]->memory().moveString(at, at, c.count);
    for (uint16_t i = 0; i < c.count; ++i) {
      machines[1]->memory().write8(at + i, machines[1]->memory().read8(at + i));
    }
    expectTheSameDisplay(*machines[0], *machines[1]);
  }
}

struct ExchangeRun {
  const char* what;
  WritePath path;
  uint16_t base;
};

// A run of exchanges, as a needle's move makes it: each byte read, loading the latches, then
// written with its value, whatever the write path; an offset may come twice, and the run wraps.
const ExchangeRun ExchangeRuns[] = {
    {"XOR of the bytes through the map mask", {0, 0x00, 0x00, 0x18, 0x7E, 0x07}, 200},
    {"replace of the bytes", {0, 0x00, 0x00, 0x00, 0x7E, 0x0F}, 0xFFF0},
    {"Set/Reset OR", {0, 0x05, 0x0F, 0x10, 0x7E, 0x0F}, 40},
    {"write mode 2", {2, 0x00, 0x00, 0x00, 0x7E, 0x0F}, 7},
};

TEST(Memory, AnExchangeRunIsEachByteReadAndThenWritten) {
  const ByteWrite writes[] = {{0, 0x81}, {3, 0x3C}, {80, 0xFF}, {3, 0x0F}, {0x20, 0x00}};
  for (const ExchangeRun& c : ExchangeRuns) {
    SCOPED_TRACE(c.what);
    const std::array<std::unique_ptr<Machine>, 2> machines = twoMachinesOn(c.path);
    const FarPtr base{c.base, Memory::DisplaySegment};
    machines[0]->memory().exchangeEach(base, writes);
    for (const ByteWrite& write : writes) {
      machines[1]->memory().read8(base + write.offset);
      machines[1]->memory().write8(base + write.offset, write.value);
    }
    expectTheSameDisplay(*machines[0], *machines[1]);
  }
  // Outside the display window the bytes are plain memory.
  auto machine = std::make_unique<Machine>();
  const FarPtr base{0xFFFE, 0x3000};
  machine->memory().exchangeEach(base, writes);
  EXPECT_EQ(machine->memory().read8(base), 0x81);
  EXPECT_EQ(machine->memory().read8(base + 3), 0x0F);
  EXPECT_EQ(machine->memory().read8(base + 80), 0xFF);
}

}  // namespace
}  // namespace platform
