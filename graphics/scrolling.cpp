// Screen blanking and hardware scrolling.
#include "graphics/graphics.h"
#include "platform/firmware/bios_data_area.h"
#include "platform/hardware/memory.h"
#include "platform/interrupt_flag.h"

namespace graphics {

namespace bda = platform::bda;

// Reading Input Status 1 resets the attribute controller's flip-flop, so the next write is taken
// as an index. An index without the show-picture bit cuts the palette off from the display, which
// blanks it.
void Graphics::BlankScreen(int16_t blank) {
  display_.readInputStatus1();
  machine_.out8(port::AttributeController, blank != 0 ? 0x00 : AttributeShowPicture);
}

void Graphics::SetDisplayStart(int16_t x, int16_t y) {
  state_.penX = x;
  state_.penY = y;
  platform::Memory& memory = machine_.memory();
  const uint8_t mode = memory.read8(bda::at(bda::VideoMode));
  const auto column16 = static_cast<uint16_t>(x);
  uint8_t column = 0;
  uint8_t pan = 0;
  uint8_t presetRowScan = 0;
  uint16_t start = 0;
  // In these modes x = 13 gives byte column 1 and a pan of 5, and the start address is in bytes,
  // by the pitch.
  if (mode > 7) {
    column = static_cast<uint8_t>(column16 / 8);
    pan = static_cast<uint8_t>(column16 % 8);
    start = static_cast<uint16_t>(y * state_.pitch + column);
  } else {
    const bool vgaActive = (memory.read8(bda::at(bda::VgaFlags)) & 0x01) != 0;
    if (mode == 7 || vgaActive) {
      // Nine-pixel characters: the panning register counts 8, 0, 1, ... 7 across a cell.
      column = static_cast<uint8_t>(column16 / 9);
      const auto remainder = static_cast<uint8_t>(column16 % 9);
      pan = remainder == 0 ? 8 : static_cast<uint8_t>(remainder - 1);
    } else {
      column = static_cast<uint8_t>(column16 / 8);
      pan = static_cast<uint8_t>(column16 % 8);
    }
    const uint8_t height = memory.read8(bda::at(bda::CharacterHeight));
    const auto row = static_cast<uint16_t>(height == 0 ? 0 : static_cast<uint16_t>(y) / height);
    presetRowScan = static_cast<uint8_t>(height == 0 ? 0 : static_cast<uint16_t>(y) % height);
    start = static_cast<uint16_t>(column + (static_cast<uint16_t>(row * state_.pitch) >> 1));
  }

  // Waiting for a retrace and then for its end leaves a whole picture's time to set both halves of
  // the start address before the next retrace.
  display_.waitForRetrace(true);
  display_.waitForRetrace(false);
  {
    // With interrupts off, no handler can come between the two halves and leave a mixed address.
    platform::InterruptsDisabled quiet(machine_.cpu());
    display_.setCrtc(crtc::StartAddressHigh, static_cast<uint8_t>(start >> 8));
    display_.setCrtc(crtc::StartAddressLow, static_cast<uint8_t>(start));
  }
  // Panning acts at once while a new start address waits for the retrace, so the pan is held back
  // until then; otherwise the picture would jump sideways for a frame.
  display_.waitForRetrace(true);
  {
    platform::InterruptsDisabled quiet(machine_.cpu());
    display_.setCrtc(crtc::PresetRowScan, presetRowScan);
    // Index and value go through the same port in turn, so these two writes must stay adjacent and
    // in this order.
    machine_.out8(port::AttributeController, AttributePanningShown);
    machine_.out8(port::AttributeController, pan);
  }
}

}  // namespace graphics
