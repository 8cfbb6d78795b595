// Adapter detection, video modes and the logical screen.
#include "graphics/graphics.h"
#include "platform/firmware/bios_data_area.h"
#include "platform/hardware/memory.h"
#include "platform/registers.h"

namespace graphics {

namespace bda = platform::bda;

namespace {
// AH=00h, 12h and 1Ah of this interrupt carry the mode set and the EGA and VGA queries below,
// AH=0Fh the mode query.
constexpr uint8_t VideoInterrupt = 0x10;
constexpr uint8_t MonochromeCrtcLow = 0xB4;
constexpr uint8_t EgaInactive = 0x08;  // 0040:0087 bit 3
constexpr uint8_t VgaActive = 0x01;    // 0040:0089 bit 0
}  // namespace

void Graphics::SetVideoMode(int16_t mode) {
  platform::Registers registers;
  registers.ax = static_cast<uint8_t>(mode);
  machine_.interrupt(VideoInterrupt, registers);
}

// Function 0Fh returns the mode in AL and the column count in AH, so only AL is passed on.
int16_t Graphics::GetVideoMode() {
  platform::Registers registers;
  registers.ax = 0x0F00;
  machine_.interrupt(VideoInterrupt, registers);
  return registers.al();
}

// An EGA or later BIOS overwrites BL in answer to this call. BL still at 10h means that nothing
// answered, and the BIOS flag byte is then not consulted.
int16_t Graphics::IsEgaActive() {
  platform::Registers registers;
  registers.ax = 0x1200;
  registers.bx = 0x0010;
  machine_.interrupt(VideoInterrupt, registers);
  if (registers.bl() == 0x10) return False;
  if (machine_.memory().read8(bda::at(bda::EgaMiscInfo)) & EgaInactive) return False;
  return True;
}

// Display codes 7 and 8 are VGA with a monochrome or a colour monitor. With any other code, AL
// must echo 1Ah to show that the function exists before the flag at 0040:0089 decides.
int16_t Graphics::IsVgaActive() {
  platform::Registers registers;
  registers.ax = 0x1A00;
  machine_.interrupt(VideoInterrupt, registers);
  if (registers.bl() == 7 || registers.bl() == 8) return True;
  if (registers.al() != 0x1A) return False;
  return (machine_.memory().read8(bda::at(bda::VgaFlags)) & VgaActive) ? True : False;
}

// The CRTC sits at port 3B4h or 3D4h, so the low byte of its base is enough to tell them apart.
int16_t Graphics::IsColourDisplay() {
  return machine_.memory().read8(bda::at(bda::CrtcBase)) == MonochromeCrtcLow ? False : True;
}

void Graphics::SetLogicalScreen(int16_t width, int16_t height) {
  platform::Memory& memory = machine_.memory();
  const uint16_t cellWidth = memory.read8(bda::at(bda::VideoMode)) == 7 ? 9 : 8;
  const auto columns = static_cast<uint8_t>(static_cast<uint16_t>(width) / cellWidth);
  memory.write8(bda::at(bda::ScreenColumns), columns);
  // Drawing steps from row to row by this pitch, so it has to change together with the CRTC Offset
  // register set below.
  state_.pitch = columns;
  // Without a character height (no EGA/VGA BIOS) there are no text rows to count.
  const uint8_t characterHeight = memory.read8(bda::at(bda::CharacterHeight));
  if (characterHeight != 0) {
    const auto rows = static_cast<uint8_t>(static_cast<uint16_t>(height) / characterHeight);
    // The BIOS keeps the row count less one: a height of 350 with 14-line characters gives 25
    // rows, stored as 24.
    memory.write8(bda::at(bda::ScreenRows), static_cast<uint8_t>(rows - 1));
    memory.write16(bda::at(bda::PageSize), static_cast<uint16_t>(rows * columns));
  }
  // The register counts in words: 640 pixels make 80 columns, written as 40.
  display_.setCrtc(crtc::Offset, static_cast<uint8_t>(columns >> 1));
}

}  // namespace graphics
