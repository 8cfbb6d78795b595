#include "platform/firmware/interrupt_table.h"

#include <stdexcept>

namespace platform {

namespace {
constexpr uint16_t BiosSegment = 0xF000;
// The program's routines sit in a small code area below the memory DOS hands out.
constexpr uint16_t ProgramCodeSegment = 0x0100;
constexpr uint16_t ProgramCodeSize = 0x1000;
constexpr uint8_t RoutineEntryOpcode = 0xFB;  // STI: anything but an IRET
}  // namespace

InterruptTable::InterruptTable(Memory& memory) : memory_(memory) {
  memory_.write8(DummyHandler, IretOpcode);
  for (int n = 0; n < 256; ++n) setVector(static_cast<uint8_t>(n), DummyHandler);
}

FarPtr InterruptTable::defineRoutine(CodeArea area, Routine routine) {
  FarPtr address;
  if (area == CodeArea::BiosRom) {
    if (nextBiosOffset_ >= DummyHandler.offset) throw std::length_error("BIOS code area is full");
    address = {nextBiosOffset_++, BiosSegment};
  } else {
    if (nextProgramOffset_ >= ProgramCodeSize) throw std::length_error("program code area is full");
    address = {nextProgramOffset_++, ProgramCodeSegment};
  }
  memory_.write8(address, RoutineEntryOpcode);
  routines_[address.linear()] = std::move(routine);
  return address;
}

FarPtr InterruptTable::vector(uint8_t number) const {
  return FarPtr::fromPacked(memory_.read32({static_cast<uint16_t>(number * 4), 0}));
}

void InterruptTable::setVector(uint8_t number, FarPtr address) {
  memory_.write32({static_cast<uint16_t>(number * 4), 0}, address.packed());
}

void InterruptTable::call(FarPtr address, Registers& registers) const {
  const auto found = routines_.find(address.linear());
  if (found != routines_.end()) found->second(registers);
}

}  // namespace platform
