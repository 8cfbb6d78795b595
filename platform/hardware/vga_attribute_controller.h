#pragma once
// The attribute controller behind port 3C0h: one port for index and data, told apart by a
// flip-flop that a read of input status 1 puts back to "index". Bit 5 of an index write (palette
// address source) must be set for the picture to show.

#include <array>
#include <cstdint>

#include "platform/hardware/vga_registers.h"

namespace platform {

class VgaAttributeController {
 public:
  void write(uint8_t value);
  uint8_t readIndex() const {
    return static_cast<uint8_t>(index_ | (showing_ ? vga_attr::PaletteAddressSource : 0));
  }
  uint8_t readData() const { return reg(index_); }
  void resetFlipFlop() { expectingData_ = false; }
  bool expectingData() const { return expectingData_; }

  uint8_t reg(uint8_t index) const { return index < vga_attr::Count ? registers_[index] : 0; }
  void setReg(uint8_t index, uint8_t value) {
    if (index < vga_attr::Count) registers_[index] = value;
  }
  bool pictureShown() const { return showing_; }
  uint8_t panning() const { return registers_[vga_attr::HorizontalPanning] & 0x0F; }

 private:
  uint8_t index_ = 0;
  bool expectingData_ = false;
  bool showing_ = false;
  std::array<uint8_t, vga_attr::Count> registers_{};
};

}  // namespace platform
