/*
 * Fills the vector table and hands out addresses for C++ routines. A routine's offset within its
 * code area equals its index in that area's vector, which is how call() finds it again. Defining a
 * routine leaves the vectors alone; setVector has to point one at the returned address.
 */
#include "platform/firmware/interrupt_table.h"

#include <stdexcept>

namespace platform {

namespace {
constexpr uint8_t RoutineEntryOpcode = 0xFB;  // STI: anything but an IRET
}  // namespace

InterruptTable::InterruptTable(Memory& memory) : memory_(memory) {
  memory_.write8(DummyHandler, IretOpcode);
  for (int n = 0; n < 256; ++n) setVector(static_cast<uint8_t>(n), DummyHandler);
}

FarPtr InterruptTable::defineRoutine(CodeArea area, Routine routine) {
  FarPtr address;
  if (area == CodeArea::BiosRom) {
    const auto offset = static_cast<uint16_t>(BiosCodeOffset + biosRoutines_.size());
    // Offsets run from E000h up to FF52h, so no routine ever covers the dummy IRET at FF53h.
    // Throwing before the push leaves the table unchanged.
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

void InterruptTable::setVector(uint8_t number, FarPtr address) {
  // Each vector takes four bytes in segment 0: number 33h lies at offset CCh.
  memory_.write32({static_cast<uint16_t>(number * 4), 0}, address.packed());
}

}  // namespace platform
