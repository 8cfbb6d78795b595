/*
 * Assembles the start address and the vertical line counts from registers that each hold part of a
 * value.
 */
#include "platform/hardware/vga_crtc.h"

namespace platform {

uint16_t VgaCrtc::startAddress() const {
  return static_cast<uint16_t>((registers_[vga_crtc::StartAddressHigh] << 8) |
                               registers_[vga_crtc::StartAddressLow]);
}

// A low byte of DFh with bit 8 set and bit 9 clear gives 1DFh, or 479, which visibleLines() turns
// into 480 lines.
int VgaCrtc::withOverflow(uint8_t low, int bit8, int bit9) const {
  const uint8_t overflow = registers_[vga_crtc::Overflow];
  return low | (((overflow >> bit8) & 1) << 8) | (((overflow >> bit9) & 1) << 9);
}

int VgaCrtc::visibleLines() const {
  return withOverflow(registers_[vga_crtc::VerticalDisplayEnd], 1, 6) + 1;
}

int VgaCrtc::totalLines() const {
  return withOverflow(registers_[vga_crtc::VerticalTotal], 0, 5) + 2;
}

int VgaCrtc::retraceStartLine() const {
  return withOverflow(registers_[vga_crtc::VerticalRetraceStart], 2, 7);
}

int VgaCrtc::retraceEndLine() const {
  const int start = retraceStartLine();
  const int end = registers_[vga_crtc::VerticalRetraceEnd] & 0x0F;
  // Starting one past the start bounds the search to 16 lines: start 490 (low bits Ah) with end Ch
  // gives 492, and with end Ah gives 506.
  int line = start + 1;
  while ((line & 0x0F) != end) ++line;
  return line;
}

}  // namespace platform
