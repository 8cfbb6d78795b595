// The 8253, the 8259 and the BIOS timer handler: IRQ 0 at the exact clock count, the tick count,
// interrupts held off while the flag is held.
#include <gtest/gtest.h>

#include "platform/firmware/bios_data_area.h"
#include "platform/firmware/dos.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/hardware/pic.h"
#include "platform/hardware/pit.h"
#include "platform/machine.h"

namespace platform {
namespace {

uint32_t biosTicks(const Machine& machine) {
  return machine.memory().read32(bda::at(bda::TickCount));
}

// The control byte 0x36 selects channel 0, mode 3 and a two-byte load, so the low byte must be
// written before the high one. A count of 100 goes out as 0x64, then 0x00.
void programChannel0(Machine& machine, uint16_t count) {
  machine.out8(pit_port::Control, 0x36);
  machine.out8(pit_port::Channel0, static_cast<uint8_t>(count));
  machine.out8(pit_port::Channel0, static_cast<uint8_t>(count >> 8));
}

TEST(TimerInterrupt, StandardRateCountsBiosTicksAtPowerOnDivisor) {
  Machine machine;
  machine.advanceTo(0x10000 - 1);
  EXPECT_EQ(biosTicks(machine), 0u) << "no tick before the count runs out";
  machine.advanceTo(0x10000);
  EXPECT_EQ(biosTicks(machine), 1u) << "IRQ 0 at the exact clock count";
  // One advance has to deliver every interrupt that falls inside it: 182 times 65,536 clocks is
  // about ten seconds at the PC's 1.193 MHz.
  machine.advanceTo(uint64_t{0x10000} * 182);
  EXPECT_EQ(biosTicks(machine), 182u) << "18.2 ticks per second";
}

TEST(TimerInterrupt, NewCountRestartsFromTheWrite) {
  Machine machine;
  machine.advanceTo(1000);
  programChannel0(machine, 100);
  // 1000 + 100: the count written now replaces the one that would have run out at 65,536.
  EXPECT_EQ(machine.pit().nextExpiry(), 1100u);
  EXPECT_EQ(machine.pit().period(), 100u);
  programChannel0(machine, 0);
  EXPECT_EQ(machine.pit().period(), 0x10000u) << "a count of 0 means 65,536";
}

TEST(TimerInterrupt, HeldOffWhileTheFlagIsHeldAndTakenOnRelease) {
  Machine machine;
  {
    // The inner braces matter: the waiting request is taken when cli is destroyed, so the count is
    // 0 inside them and 1 after them. Three expiries pass meanwhile.
    InterruptsDisabled cli(machine.cpu());
    machine.advanceTo(0x10000 * 3);
    EXPECT_EQ(biosTicks(machine), 0u);
  }
  EXPECT_EQ(biosTicks(machine), 1u)
      << "one request is remembered, the others are lost as on the chip";
}

TEST(TimerInterrupt, NoNewInterruptUntilEndOfInterrupt) {
  Machine machine;
  int calls = 0;
  const FarPtr handler =
      machine.interrupts().defineRoutine(CodeArea::Program, [&](Registers&) { ++calls; });
  // This handler takes the place of the BIOS one without chaining to it, so nothing ends the
  // interrupt and IRQ 0 stays in service after the first call.
  machine.dos().setVector(8, handler);
  machine.advanceTo(0x10000 * 3);
  EXPECT_EQ(calls, 1) << "the handler sent no end of interrupt";
  machine.out8(pic_port::Command, pic_port::EndOfInterrupt);
  machine.advanceTo(0x10000 * 4);
  // The second call sends no end of interrupt either, so the count stops at 2.
  EXPECT_EQ(calls, 2);
}

TEST(TimerInterrupt, HandlerRunsHoldingTheFlag) {
  Machine machine;
  bool held = false;
  // Fetched before setVector: afterwards vector 8 would give the new handler, and the chain would
  // call itself.
  const FarPtr previous = machine.dos().getVector(8);
  const FarPtr handler = machine.interrupts().defineRoutine(CodeArea::Program, [&](Registers& r) {
    held = machine.cpu().held() && machine.inInterrupt();
    machine.callAsInterrupt(previous, r);
  });
  machine.dos().setVector(8, handler);
  machine.advanceTo(0x10000);
  EXPECT_TRUE(held);
  EXPECT_EQ(biosTicks(machine), 1u) << "the chained BIOS handler counted the tick";
}

TEST(TimerInterrupt, OnlyTheHandlerOfTheInterruptBeingDeliveredCanSayItLeavesNothingNew) {
  Machine machine;
  bool quiet = false;
  const FarPtr previous = machine.dos().getVector(8);
  const FarPtr handler = machine.interrupts().defineRoutine(CodeArea::Program, [&](Registers& r) {
    // The word has to be given from within the handler, because it applies to the interrupt being
    // delivered at that moment.
    if (quiet) machine.interruptLeavesNothingNew();
    machine.callAsInterrupt(previous, r);
  });
  machine.dos().setVector(8, handler);
  machine.advanceTo(0x10000);
  EXPECT_EQ(machine.interruptsThatMayMatter(), 1u);
  quiet = true;
  machine.advanceTo(0x20000);
  EXPECT_EQ(machine.interruptsTaken(), 2u);
  EXPECT_EQ(machine.interruptsThatMayMatter(), 1u) << "the second said it left nothing new";
  machine.interruptLeavesNothingNew();  // outside any interrupt: no word about the next one
  quiet = false;
  machine.advanceTo(0x30000);
  // Three interrupts less the quiet second one. Had the call made outside an interrupt been kept
  // for the next, this would still be 1.
  EXPECT_EQ(machine.interruptsThatMayMatter(), 2u);
}

TEST(InterruptTable, UnusedVectorsPointAtAnIret) {
  Machine machine;
  const FarPtr vector = machine.interrupts().vector(0x60);
  EXPECT_EQ(vector, InterruptTable::DummyHandler);
  EXPECT_EQ(machine.memory().read8(vector), InterruptTable::IretOpcode);
  // Vector 8 has the BIOS timer handler from the start, so its first byte is something other than
  // a bare IRET.
  EXPECT_NE(machine.memory().read8(machine.interrupts().vector(8)), InterruptTable::IretOpcode);
}

TEST(DosVectors, SetAndGetThroughInterrupt21) {
  Machine machine;
  machine.dos().setVector(0x33, FarPtr{0x1234, 0x5678});
  EXPECT_EQ(machine.dos().getVector(0x33), (FarPtr{0x1234, 0x5678}));
  // Vectors are four bytes each in segment 0, offset first: 0x33 * 4 = 0xCC holds the offset and
  // 0xCE the segment.
  EXPECT_EQ(machine.memory().read16({0xCC, 0}), 0x1234);
  EXPECT_EQ(machine.memory().read16({0xCE, 0}), 0x5678);
}

}  // namespace
}  // namespace platform
