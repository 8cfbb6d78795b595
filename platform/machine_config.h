#pragma once
// What a host chooses when it builds a machine: the DOS it hands the program, the display adapter,
// the mouse and the sound card.

#include "platform/firmware/dos_config.h"

namespace platform {

enum class AdapterKind { Vga, Ega, None };

struct MachineConfig {
  DosConfig dos;
  AdapterKind adapter = AdapterKind::Vga;  // what the BIOS video services answer as
  bool mousePresent = true;                // a mouse driver behind interrupt 33h
  bool adlibCardPresent = true;            // an AdLib card at 388h
};

}  // namespace platform
