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

  FarPtr vector(uint8_t number) const;
  void setVector(uint8_t number, FarPtr address);

  // Transfers control to the routine at `address` as an interrupt would. An address with no routine
  // behind it acts as an IRET.
  void call(FarPtr address, Registers& registers) const;

 private:
  // The routine at a linear address, or nullptr.
  const Routine* routineAt(uint32_t linear) const;

  Memory& memory_;
  // Each code area's routines by their place in it, so that an INT needs no search (each on the
  // heap, so that a routine defined while another runs leaves the running one where it is).
  std::vector<std::unique_ptr<Routine>> biosRoutines_;
  std::vector<std::unique_ptr<Routine>> programRoutines_;
};

}  // namespace platform
