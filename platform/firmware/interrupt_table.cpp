#include "platform/firmware/interrupt_table.h"

#include <stdexcept>

namespace platform {

namespace {
constexpr uint16_t BiosSegment = 0xF000;
constexpr uint16_t BiosCodeOffset = 0xE000;
// The program's routines sit in a small code area below the memory DOS hands out.
constexpr uint16_t ProgramCodeSegment = 0x0100;
constexpr uint16_t ProgramCodeSize = 0x1000;
constexpr uint8_t RoutineEntryOpcode = 0xFB;  // STI: anything but an IRET

constexpr uint32_t BiosCodeStart = FarPtr{BiosCodeOffset, BiosSegment}.linear();
constexpr uint32_t ProgramCodeStart = FarPtr{0, ProgramCodeSegment}.linear();
}  // namespace

InterruptTable::InterruptTable(Memory& memory) : memory_(memory) {
  memory_.write8(DummyHandler, IretOpcode);
  for (int n = 0; n < 256; ++n) setVector(static_cast<uint8_t>(n), DummyHandler);
}

FarPtr InterruptTable::defineRoutine(CodeArea area, Routine routine) {
  FarPtr address;
  if (area == CodeArea::BiosRom) {
    const auto offset = static_cast<uint16_t>(BiosCodeOffset + biosRoutines_.size());
    if (offset >= DummyHandler.offset) throw std::length_error("BIOS code area is full");
    address = {offset, BiosSegment};
    biosRoutines_.push_back(std::make_unique<Routine>(std::move(routine)));
  } else {
    if (programRoutines_.size() >= ProgramCodeSize) {
      throw std::length_error("program code area is full");
    }
    address = {static_cast<uint16_t>(programRoutines_.size()), ProgramCodeSegment};
    programRoutines_.push_back(std::make_unique<Routine>(std::move(routine)));
  }
  memory_.write8(address, RoutineEntryOpcode);
  return address;
}

FarPtr InterruptTable::vector(uint8_t number) const {
  return FarPtr::fromPacked(memory_.read32({static_cast<uint16_t>(number * 4), 0}));
}

void InterruptTable::setVector(uint8_t number, FarPtr address) {
  memory_.write32({static_cast<uint16_t>(number * 4), 0}, address.packed());
}

const Routine* InterruptTable::routineAt(uint32_t linear) const {
  // Any segment and offset that reach the routine's byte reach the routine.
  if (linear >= BiosCodeStart && linear - BiosCodeStart < biosRoutines_.size()) {
    return biosRoutines_[linear - BiosCodeStart].get();
  }
  if (linear >= ProgramCodeStart && linear - ProgramCodeStart < programRoutines_.size()) {
    return programRoutines_[linear - ProgramCodeStart].get();
  }
  return nullptr;
}

void InterruptTable::call(FarPtr address, Registers& registers) const {
  if (const Routine* routine = routineAt(address.linear())) (*routine)(registers);
}

}  // namespace platform
