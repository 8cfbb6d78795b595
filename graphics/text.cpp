// Font selection and text drawing.
#include <vector>

#include "graphics/graphics.h"
#include "platform/far_pointer.h"
#include "platform/firmware/bios_data_area.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/registers.h"

namespace graphics {

namespace bda = platform::bda;

namespace {
constexpr uint8_t VideoInterrupt = 0x10;
constexpr uint8_t GraphicsFontVector = 0x43;
constexpr uint16_t RomSegment = 0xC000;  // fonts at or above it have no width table
constexpr uint8_t RomFont8x14 = 2;
constexpr uint8_t RomFont8x16 = 6;
constexpr int16_t RomGlyphWidth = 8;
}  // namespace

// GlyphWidth and drawText read the font's address and height back from these two places, so both
// must be set together. Fonts chosen through here are 14 lines high.
void Graphics::useFont(platform::FarPtr font) {
  machine_.memory().write16(bda::at(bda::CharacterHeight), 14);
  machine_.interrupts().setVector(GraphicsFontVector, font);
}

void Graphics::UseSegmentFont() {
  useFont(segmentFont_);
}

void Graphics::UseProportionalFont() {
  useFont(proportionalFont_);
}

// Picks the ROM font by adapter: AL comes back as 1Ah only from a BIOS that knows function 1Ah,
// and then the 8x16 font is used, otherwise the 8x14 one.
platform::FarPtr Graphics::UseRomFont() {
  platform::Registers registers;
  registers.ax = 0x1A00;
  machine_.interrupt(VideoInterrupt, registers);
  const bool vga = registers.al() == 0x1A;
  const uint16_t height = vga ? 16 : 14;

  registers = {};
  // Function 1130h returns the address of the font chosen by BH in ES:BP.
  registers.ax = 0x1130;
  registers.setBh(vga ? RomFont8x16 : RomFont8x14);
  machine_.interrupt(VideoInterrupt, registers);
  const platform::FarPtr font{registers.bp, registers.es};

  machine_.memory().write16(bda::at(bda::CharacterHeight), height);
  machine_.interrupts().setVector(GraphicsFontVector, font);
  return font;
}

// A loaded font holds 256 glyphs of one byte per line, followed by a table of 256 widths. At
// height 14 the width of code 65 is at 256 * 14 + 65 = 3649. Only the low byte of the code counts.
int16_t Graphics::GlyphWidth(int16_t code) {
  const platform::FarPtr font = machine_.interrupts().vector(GraphicsFontVector);
  if (font.segment >= RomSegment) return RomGlyphWidth;
  const uint16_t height = machine_.memory().read16(bda::at(bda::CharacterHeight));
  return machine_.memory().read8(font +
                                 static_cast<uint16_t>(256 * height + static_cast<uint8_t>(code)));
}

int16_t Graphics::DrawText(int16_t mode, std::string_view text, int16_t x, int16_t y, int16_t fg,
                           int16_t bg, int16_t advance) {
  return drawText(mode, text, x, y, fg, bg, advance, false);
}

int16_t Graphics::DrawTextClipped(int16_t mode, std::string_view text, int16_t x, int16_t y,
                                  int16_t fg, int16_t bg, int16_t advance) {
  return drawText(mode, text, x, y, fg, bg, advance, true);
}

int16_t Graphics::drawText(int16_t mode, std::string_view text, int16_t x, int16_t y, int16_t fg,
                           int16_t bg, int16_t advance, bool clipped) {
  // Empty text moves neither the pen nor any register.
  if (text.empty()) return state_.penX;
  state_.penX = x;
  state_.penY = y;
  const platform::FarPtr font = machine_.interrupts().vector(GraphicsFontVector);
  const uint16_t height = machine_.memory().read16(bda::at(bda::CharacterHeight));
  uint16_t rows = height;

  const auto unsignedX1 = static_cast<uint16_t>(state_.windowX1);
  const auto unsignedX2 = static_cast<uint16_t>(state_.windowX2);
  if (clipped) {
    // Characters that start left of the window are dropped whole, 8 pixels each whatever the
    // advance: from x = 5 with windowX1 = 20 the pen goes to 13, then 21, and two are gone.
    // Comparisons are unsigned, so a negative x counts as far right and fails the next test
    // instead.
    while (static_cast<uint16_t>(state_.penX) < unsignedX1) {
      text.remove_prefix(1);
      state_.penX = static_cast<int16_t>(state_.penX + 8);
      if (text.empty()) return -1;
    }
    const auto top = static_cast<uint16_t>(y);
    if (static_cast<uint16_t>(state_.penX) > unsignedX2 ||
        top < static_cast<uint16_t>(state_.windowY1) ||
        top >= static_cast<uint16_t>(state_.windowY2)) {
      // Nothing is drawn and no register has been changed yet, but the pen has already moved.
      return -1;
    }
    // The test above ensures that y lies before windowY2, so the difference is at least 1.
    const auto above = static_cast<uint16_t>(state_.windowY2 - y);
    if (rows > above) rows = above;
  }

  const bool opaque = (mode & text_mode::Transparent) == 0;
  // In write mode 2 the low four bits of the byte written are the colour and the Bit Mask picks
  // the pixels, so a glyph row can serve directly as a mask.
  display_.setGraphics(gc::Mode, gc::WriteMode2ReadMode1);
  display_.setGraphics(gc::DataRotate, static_cast<uint8_t>(mode & text_mode::OpMask));
  display_.setGraphics(gc::ColourDontCare, 0);
  const auto foreground = static_cast<uint8_t>(fg);
  const auto background = static_cast<uint8_t>(bg);
  // Each write with its Bit Mask, in order, handed to the machine as one run.
  std::vector<platform::MaskedWrite>& writes = maskedWrites_;
  // The vector is a member shared with DrawLine, so it must be emptied before each use.
  writes.clear();
  const auto put = [&writes](uint16_t offset, uint8_t bitMask, uint8_t colour) {
    writes.push_back({.offset = offset, .bitMask = bitMask, .value = colour});
  };

  for (const char character : text) {
    const auto code = static_cast<uint8_t>(character);
    uint8_t inkMask = 0xFF;
    const auto cellEnd = static_cast<uint16_t>(state_.penX + 8);
    // This cut applies to unclipped text too. With the pen at 90 and windowX2 = 95, cellEnd is 98,
    // 3 columns are lost and the mask is F8h. Only ink is cut: in opaque text the lost columns
    // still take the background.
    if (cellEnd >= unsignedX2) {
      const int lost = cellEnd - unsignedX2;
      inkMask = lost >= 8 ? 0 : static_cast<uint8_t>(0xFF << lost);
    }
    const auto shift = static_cast<uint8_t>(static_cast<uint16_t>(state_.penX) & 7);
    for (uint16_t i = 0; i < rows; ++i) {
      const uint8_t ink =
          machine_.memory().read8(font + static_cast<uint16_t>(code * height + i)) & inkMask;
      const uint16_t offset =
          pixelAddress(state_.penX, static_cast<int16_t>(y + i), state_.pitch).offset;
      if (shift == 0) {
        put(offset, ink, foreground);
        if (opaque) put(offset, static_cast<uint8_t>(~ink), background);
      } else {
        // A cell off a byte boundary is split over two bytes: a full row FFh at shift 3 becomes
        // 1Fh and E0h.
        const auto first = static_cast<uint8_t>(ink >> shift);
        const auto second = static_cast<uint8_t>(ink << (8 - shift));
        const auto next = static_cast<uint16_t>(offset + 1);
        put(offset, first, foreground);
        // The background mask is the cell's share of this byte less the ink, so pixels outside the
        // cell stay as they are.
        if (opaque) put(offset, static_cast<uint8_t>((0xFF >> shift) & ~first), background);
        put(next, second, foreground);
        if (opaque) put(next, static_cast<uint8_t>((0xFF << (8 - shift)) & ~second), background);
      }
    }
    int16_t step = advance;
    if (step == 0) {
      // The ROM font has no width table; its glyphs are all 8 wide.
      step = font.segment >= RomSegment
                 ? RomGlyphWidth
                 : machine_.memory().read8(font + static_cast<uint16_t>(256 * height + code));
    }
    // Each cell is painted 8 wide whatever the step, so after a narrower step the next cell
    // overlaps this one. The order of the writes therefore matters.
    state_.penX = static_cast<int16_t>(state_.penX + step);
    if (clipped && static_cast<uint16_t>(state_.penX) > unsignedX2) break;
  }

  // The queued writes reach the display only here, so the mode, operation and read setup above
  // must stay in force until this call.
  display_.writeMaskedEach(writes);
  display_.setGraphics(gc::BitMask, 0xFF);
  display_.setGraphics(gc::Mode, 0);
  display_.setGraphics(gc::DataRotate, 0);
  display_.setGraphics(gc::ColourDontCare, 0x0F);
  // The caller gets the pen position after the last character handled, ready to continue the line.
  return state_.penX;
}

}  // namespace graphics
