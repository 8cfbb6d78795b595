#include "platform/hardware/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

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

}  // namespace
}  // namespace platform
