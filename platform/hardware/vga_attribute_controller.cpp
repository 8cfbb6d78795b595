/*
 * Sorts successive writes into index and data, flipping even when an index out of range drops the
 * data.
 */
#include "platform/hardware/vga_attribute_controller.h"

namespace platform {

void VgaAttributeController::write(uint8_t value) {
  if (!expectingData_) {
    index_ = value & vga_attr::IndexMask;
    showing_ = (value & vga_attr::PaletteAddressSource) != 0;
  } else {
    setReg(index_, value);
  }
  expectingData_ = !expectingData_;
}

}  // namespace platform
