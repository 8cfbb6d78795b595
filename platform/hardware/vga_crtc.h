#pragma once
// The CRT controller: an index port and its registers, with the values the display reads from them
// (start address, row stride, preset row scan, the visible size and the vertical timing).

#include <array>
#include <cstdint>

#include "platform/hardware/vga_registers.h"

namespace platform {

class VgaCrtc {
 public:
  void writeIndex(uint8_t index) { index_ = index; }
  uint8_t index() const { return index_; }
  void writeData(uint8_t value) { setReg(index_, value); }
  uint8_t readData() const { return reg(index_); }

  uint8_t reg(uint8_t index) const { return index < vga_crtc::Count ? registers_[index] : 0; }
  void setReg(uint8_t index, uint8_t value) {
    if (index < vga_crtc::Count) registers_[index] = value;
  }

  uint16_t startAddress() const;
  // Bytes from one display row to the next: the Offset register counts words.
  uint16_t rowStride() const { return static_cast<uint16_t>(registers_[vga_crtc::Offset] * 2); }
  uint8_t presetRowScan() const { return registers_[vga_crtc::PresetRowScan] & 0x1F; }
  int visibleColumns() const { return registers_[vga_crtc::HorizontalDisplayEnd] + 1; }
  int visibleLines() const;
  int totalLines() const;
  int retraceStartLine() const;
  // The line after the retrace's last: the first at which the counter's low 4 bits reach the end.
  int retraceEndLine() const;

 private:
  // Bit 8 and bit 9 of a vertical count live in the Overflow register.
  int withOverflow(uint8_t low, int bit8, int bit9) const;

  uint8_t index_ = 0;
  std::array<uint8_t, vga_crtc::Count> registers_{};
};

}  // namespace platform
