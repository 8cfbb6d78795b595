#pragma once
// The BIOS time-of-day service that owns vector 8 at power-on: it counts the ticks at 0040:006C
// (wrapping at midnight) and acknowledges the interrupt controller.

#include "platform/far_pointer.h"

namespace platform {

class Machine;

FarPtr installBiosTimer(Machine& machine);

}  // namespace platform
