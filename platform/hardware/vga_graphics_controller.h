#pragma once
// The graphics controller: what a CPU read or write of display memory does with the planes and the
// latches, under the write mode, read mode, Set/Reset, rotate, function and Bit Mask registers.

#include <array>
#include <cstdint>

#include "platform/hardware/vga_planes.h"
#include "platform/hardware/vga_registers.h"

namespace platform {

class VgaGraphicsController {
 public:
  void writeIndex(uint8_t index) { index_ = index; }
  uint8_t index() const { return index_; }
  void writeData(uint8_t value) { setReg(index_, value); }
  uint8_t readData() const { return reg(index_); }

  uint8_t reg(uint8_t index) const { return index < vga_gc::Count ? registers_[index] : 0; }
  void setReg(uint8_t index, uint8_t value) {
    if (index < vga_gc::Count) registers_[index] = value;
  }

  // A CPU read of display memory: the latches are loaded, the result follows the read mode.
  uint8_t read(VgaPlanes& planes, uint16_t offset) const;
  // A CPU write of display memory; `mapMask` is the sequencer's Map Mask.
  void write(VgaPlanes& planes, uint16_t offset, uint8_t value, uint8_t mapMask) const;

 private:
  // The four planes are worked on at once, one byte of a word each (plane 0 in the low byte).
  uint32_t combine(uint32_t data, uint32_t latches) const;

  uint8_t index_ = 0;
  std::array<uint8_t, vga_gc::Count> registers_{};
};

}  // namespace platform
