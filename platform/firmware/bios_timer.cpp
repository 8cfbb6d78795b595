/*
 * Counts timer ticks in the BIOS data area, then sends the end-of-interrupt command to the
 * interrupt controller. The returned address is the one placed in the vector.
 */
#include "platform/firmware/bios_timer.h"

#include "platform/firmware/bios_data_area.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/hardware/pic.h"
#include "platform/machine.h"

namespace platform {

FarPtr installBiosTimer(Machine& machine) {
  const FarPtr handler =
      machine.interrupts().defineRoutine(CodeArea::BiosRom, [&machine](Registers&) {
        Memory& memory = machine.memory();
        uint32_t ticks = memory.read32(bda::at(bda::TickCount)) + 1;
        // A count of 1800AFh steps to 1800B0h, so it restarts at 0 and the midnight flag is
        // raised.
        if (ticks >= bda::TicksPerDay) {
          ticks = 0;
          memory.write8(bda::at(bda::MidnightFlag), 1);
        }
        memory.write32(bda::at(bda::TickCount), ticks);
        machine.out8(pic_port::Command, pic_port::EndOfInterrupt);
      });
  machine.interrupts().setVector(Pic::VectorBase, handler);
  return handler;
}

}  // namespace platform
