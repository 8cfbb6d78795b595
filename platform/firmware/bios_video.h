#pragma once
// The BIOS video services of interrupt 10h: 00h set mode (3, 16 and 18), 0Fh get mode, 11h/30h font
// information, 12h/10h EGA information and 1Ah display combination code. They answer as a VGA with
// a colour display, as an EGA with an enhanced colour display, or, with no EGA/VGA adapter, as a
// colour text adapter that knows none of the EGA and VGA functions. The ROM fonts lie in the
// adapter's ROM at segment C000h.

#include <cstdint>

#include "platform/far_pointer.h"
#include "platform/registers.h"

namespace platform {

class Machine;

namespace video_mode {
inline constexpr uint8_t Text80x25 = 0x03;
inline constexpr uint8_t Ega640x350 = 0x10;
inline constexpr uint8_t Vga640x480 = 0x12;
inline constexpr uint8_t KeepMemory = 0x80;  // mode bit 7: display memory is not cleared
}  // namespace video_mode

namespace video_rom {
inline constexpr uint16_t Segment = 0xC000;
inline constexpr FarPtr Font8x14{0x1000, Segment};
inline constexpr FarPtr Font8x16{0x2000, Segment};
}  // namespace video_rom

class BiosVideo {
 public:
  static constexpr uint8_t Vector = 0x10;
  static constexpr uint8_t GraphicsFontVector = 0x43;

  // Places the ROM fonts, takes over interrupt 10h and sets text mode 3, as the power-on test does.
  explicit BiosVideo(Machine& machine);
  BiosVideo(const BiosVideo&) = delete;
  BiosVideo& operator=(const BiosVideo&) = delete;

 private:
  void service(Registers& registers);
  void setMode(uint8_t modeAndFlags);
  void fontInformation(Registers& registers);
  void programAdapter(uint8_t mode);

  Machine& machine_;
};

}  // namespace platform
