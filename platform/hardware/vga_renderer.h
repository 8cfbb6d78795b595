#pragma once
// Turns the visible area of display memory into RGB: from the start address, one row per scan
// line with the CRTC Offset as stride, panned by the attribute controller, through the palette
// registers to the standard EGA/VGA colours. A blanked picture (palette address source off) shows
// the overscan colour.

#include <cstdint>

#include "platform/hardware/rgb_frame.h"
#include "platform/hardware/vga_attribute_controller.h"
#include "platform/hardware/vga_crtc.h"
#include "platform/hardware/vga_planes.h"

namespace platform {

// The colour of a 6-bit palette value (rgbRGB, secondary then primary), as the default DAC holds
// it.
uint32_t rgbOfPaletteValue(uint8_t value);

struct VgaPicture {
  const VgaPlanes& planes;
  const VgaCrtc& crtc;
  const VgaAttributeController& attributes;
  uint16_t startAddress;  // the start address the display latched at the last retrace
};

RgbFrame renderGraphics(const VgaPicture& picture);

// Renders only the pixels of `area` (clipped to the frame) into `frame`, which has the picture's
// size: a host that knows what changed redraws just that.
void renderGraphicsArea(const VgaPicture& picture, RgbFrame& frame, PixelRect area);

// Text modes: the characters at `text` (character, attribute pairs) drawn with `font` glyphs of
// `height` rows, 8 pixels wide.
RgbFrame renderText(const VgaPicture& picture, const uint8_t* text, const uint8_t* font,
                    int height);

}  // namespace platform
