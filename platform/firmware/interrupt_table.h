#pragma once
// The interrupt vector table at 0000:0000 and the routines that vectors can point at. A routine of
// the emulated machine (a BIOS service, a DOS service, a handler the program installs) is a C++
// callable placed at a far address of its own, with one code byte there, so that a program that
// inspects the byte at a vector (an IRET, CFh, means "nothing here") sees what it would on a PC.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/far_pointer.h"
#include "platform/hardware/memory.h"
#include "platform/registers.h"

namespace platform {

using Routine = std::function<void(Registers&)>;

// Where a routine lives: the BIOS ROM, or the program's own code.
enum class CodeArea { BiosRom, Program };

class InterruptTable {
 public:
  static constexpr uint8_t IretOpcode = 0xCF;
  // The BIOS's dummy handler: a lone IRET in ROM, where unused vectors point.
  static constexpr FarPtr DummyHandler{0xFF53, 0xF000};

  explicit InterruptTable(Memory& memory);

  FarPtr defineRoutine(CodeArea area, Routine routine);

  FarPtr vector(uint8_t number) const {
    return FarPtr::fromPacked(memory_.read32({static_cast<uint16_t>(number * 4), 0}));
  }
  void setVector(uint8_t number, FarPtr address);

  // Transfers control to the routine at `address` as an interrupt would. An address with no routine
  // behind it acts as an IRET.
  void call(FarPtr address, Registers& registers) const {
    if (const Routine* routine = routineAt(address.linear())) (*routine)(registers);
  }

 private:
  static constexpr uint16_t BiosSegment = 0xF000;
  static constexpr uint16_t BiosCodeOffset = 0xE000;
  static constexpr uint32_t BiosCodeStart = FarPtr{BiosCodeOffset, BiosSegment}.linear();
  // The program's routines sit in a small code area below the memory DOS hands out.
  static constexpr uint16_t ProgramCodeSegment = 0x0100;
  static constexpr uint16_t ProgramCodeSize = 0x1000;
  static constexpr uint32_t ProgramCodeStart = FarPtr{0, ProgramCodeSegment}.linear();

  // The routine at a linear address, or nullptr. Any segment and offset that reach the routine's
  // byte reach the routine; an address below an area wraps past its end.
  const Routine* routineAt(uint32_t linear) const {
    if (const uint32_t place = linear - BiosCodeStart; place < biosRoutines_.size()) {
      return biosRoutines_[place].get();
    }
    if (const uint32_t place = linear - ProgramCodeStart; place < programRoutines_.size()) {
      return programRoutines_[place].get();
    }
    return nullptr;
  }

  Memory& memory_;
  // Each code area's routines by their place in it, so that an INT needs no search (each on the
  // heap, so that a routine defined while another runs leaves the running one where it is).
  std::vector<std::unique_ptr<Routine>> biosRoutines_;
  std::vector<std::unique_ptr<Routine>> programRoutines_;
};

}  // namespace platform
