/*
 * Turns the VGA's planes or text cells, with its controller registers, into an RGB frame of three
 * bytes per pixel. Both renderers take their size from the CRTC and start from a frame filled with
 * the overscan colour, which is returned as it is when the picture is switched off. Otherwise each
 * pixel's 4-bit colour goes through the plane mask and the attribute registers to become RGB.
 */
#include "platform/vga_renderer.h"

namespace platform {

namespace {

// Does no range check: x and y must lie inside the frame, as the loops of the callers ensure.
void put(RgbFrame& frame, int x, int y, uint32_t rgb) {
  const size_t at =
      (static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)) * 3;
  frame.rgb[at] = static_cast<uint8_t>(rgb >> 16);
  frame.rgb[at + 1] = static_cast<uint8_t>(rgb >> 8);
  frame.rgb[at + 2] = static_cast<uint8_t>(rgb);
}

RgbFrame blankFrame(const VgaPicture& picture, int width, int height) {
  RgbFrame frame{
      width, height,
      std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 3)};
  const uint32_t overscan = rgbOfPaletteValue(picture.attributes.reg(vga_attr::OverscanColour));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) put(frame, x, y, overscan);
  }
  return frame;
}

uint32_t colourOf(const VgaAttributeController& attributes, uint8_t colour) {
  // The mask must come first: it limits the index to 0-15, the palette entries among the attribute
  // registers.
  colour &= attributes.reg(vga_attr::ColourPlaneEnable) & 0x0F;
  return rgbOfPaletteValue(attributes.reg(colour));
}

}  // namespace

uint32_t rgbOfPaletteValue(uint8_t value) {
  // Each colour has two bits, worth 0xAA and 0x55. Value 0x14 has bits 2 and 4 set: red 0xAA,
  // green 0x55, blue 0, so 0xAA5500.
  const auto level = [value](int primaryBit, int secondaryBit) {
    return static_cast<uint32_t>(((value >> primaryBit) & 1) * 0xAA +
                                 ((value >> secondaryBit) & 1) * 0x55);
  };
  return (level(2, 5) << 16) | (level(1, 4) << 8) | level(0, 3);
}

RgbFrame renderGraphics(const VgaPicture& picture) {
  const int width = picture.crtc.visibleColumns() * 8;
  const int height = picture.crtc.visibleLines();
  RgbFrame frame = blankFrame(picture, width, height);
  if (!picture.attributes.pictureShown()) return frame;

  const int pan = picture.attributes.panning() & 0x07;
  const uint16_t stride = picture.crtc.rowStride();
  for (int y = 0; y < height; ++y) {
    const uint32_t rowStart = picture.startAddress + static_cast<uint32_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const int source = x + pan;
      // Eight pixels share a byte, the leftmost in bit 7: x 5 with pan 6 is source pixel 11, so
      // byte 1, bit 4. The cast wraps the offset at 64K.
      const auto offset = static_cast<uint16_t>(rowStart + static_cast<uint32_t>(source >> 3));
      put(frame, x, y,
          colourOf(picture.attributes, picture.planes.pixel(offset, 7 - (source & 7))));
    }
  }
  return frame;
}

RgbFrame renderText(const VgaPicture& picture, const uint8_t* text, const uint8_t* font,
                    int height) {
  const int columns = picture.crtc.visibleColumns();
  const int width = columns * 8;
  const int lines = picture.crtc.visibleLines();
  RgbFrame frame = blankFrame(picture, width, lines);
  // A height of zero must stop here, since the loop divides by it.
  if (!picture.attributes.pictureShown() || height <= 0) return frame;

  for (int y = 0; y < lines; ++y) {
    const int row = y / height;
    const int scan = y % height;
    for (int column = 0; column < columns; ++column) {
      // Two bytes per cell, wrapped at 32K. The result is even, so the attribute at cell + 1 also
      // stays within 0x8000 bytes.
      const size_t cell = (static_cast<size_t>(picture.startAddress) +
                           static_cast<size_t>(row * columns + column)) *
                          2 % 0x8000;
      const uint8_t character = text[cell];
      const uint8_t attribute = text[cell + 1];
      const uint8_t glyphRow = font[character * height + scan];
      for (int bit = 0; bit < 8; ++bit) {
        const bool ink = (glyphRow >> (7 - bit)) & 1;
        // Attribute 0x1E draws ink in colour 14 on background 1; bit 7 is dropped.
        put(frame, column * 8 + bit, y,
            colourOf(picture.attributes,
                     static_cast<uint8_t>(ink ? attribute & 0x0F : attribute >> 4 & 0x07)));
      }
    }
  }
  return frame;
}

}  // namespace platform
