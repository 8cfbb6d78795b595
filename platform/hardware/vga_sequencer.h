#pragma once
// The sequencer: an index port and its registers; the Map Mask chooses the planes a write reaches.

#include <array>
#include <cstdint>

#include "platform/hardware/vga_registers.h"

namespace platform {

class VgaSequencer {
 public:
  void writeIndex(uint8_t index) { index_ = index; }
  uint8_t index() const { return index_; }
  void writeData(uint8_t value) { setReg(index_, value); }
  uint8_t readData() const { return reg(index_); }

  uint8_t reg(uint8_t index) const { return index < vga_seq::Count ? registers_[index] : 0; }
  void setReg(uint8_t index, uint8_t value) {
    if (index < vga_seq::Count) registers_[index] = value;
  }
  uint8_t mapMask() const { return registers_[vga_seq::MapMask] & 0x0F; }

 private:
  uint8_t index_ = 0;
  std::array<uint8_t, vga_seq::Count> registers_{};
};

}  // namespace platform
