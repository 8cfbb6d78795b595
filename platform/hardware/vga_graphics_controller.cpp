/*
 * Carries out CPU reads and writes of the planes under the current registers. A read fills the
 * latches, and a later write mixes its data with them, not with what the target offset holds, so
 * code that wants to keep a byte's other bits must read that byte first.
 */
#include "platform/hardware/vga_graphics_controller.h"

#include <bit>

namespace platform {

void VgaGraphicsController::writeData(uint8_t value) {
  setReg(index_, value);
}

uint8_t VgaGraphicsController::readData() const {
  return reg(index_);
}

void VgaGraphicsController::setReg(uint8_t index, uint8_t value) {
  if (index < vga_gc::Count) registers_[index] = value;
}

uint8_t VgaGraphicsController::read(VgaPlanes& planes, uint16_t offset) const {
  // The latches load in both read modes, since later writes depend on them even if the CPU drops
  // the result.
  planes.loadLatches(offset);
  if ((registers_[vga_gc::Mode] & vga_gc::ReadMode1) == 0) {
    return planes.latch[registers_[vga_gc::ReadMapSelect] & 0x03];
  }
  // Read mode 1: a bit is 1 where the pixel's colour matches Colour Compare in every plane that
  // Colour Don't Care includes.
  const uint8_t compare = registers_[vga_gc::ColourCompare];
  // With no plane included nothing can differ, and the read returns FFh.
  const uint8_t care = registers_[vga_gc::ColourDontCare];
  uint8_t differs = 0;
  for (int p = 0; p < VgaPlanes::PlaneCount; ++p) {
    if ((care >> p) & 1) differs |= planes.latch[p] ^ expand((compare >> p) & 1);
  }
  return static_cast<uint8_t>(~differs);
}

uint8_t VgaGraphicsController::combine(uint8_t data, uint8_t latch) const {
  switch (static_cast<vga_gc::Function>((registers_[vga_gc::DataRotate] >> vga_gc::FunctionShift) &
                                        3)) {
    case vga_gc::Function::Replace:
      return data;
    case vga_gc::Function::And:
      return data & latch;
    case vga_gc::Function::Or:
      return data | latch;
    case vga_gc::Function::Xor:
      return data ^ latch;
  }
  return data;
}

void VgaGraphicsController::write(VgaPlanes& planes, uint16_t offset, uint8_t value,
                                  uint8_t mapMask) const {
  const uint8_t writeMode = registers_[vga_gc::Mode] & vga_gc::WriteModeMask;
  const uint8_t setReset = registers_[vga_gc::SetReset];
  const uint8_t enableSetReset = registers_[vga_gc::EnableSetReset];
  const uint8_t rotated =
      std::rotr(value, registers_[vga_gc::DataRotate] & vga_gc::RotateCountMask);
  uint8_t bitMask = registers_[vga_gc::BitMask];
  // In write mode 3 the CPU byte only narrows the mask: a Bit Mask of 3Ch and a rotated byte of
  // 0Fh leave 0Ch.
  if (writeMode == 3) bitMask &= rotated;

  for (int p = 0; p < VgaPlanes::PlaneCount; ++p) {
    if (((mapMask >> p) & 1) == 0) continue;
    const uint8_t latch = planes.latch[p];
    uint8_t data = 0;
    switch (writeMode) {
      case 0:
        data = ((enableSetReset >> p) & 1) ? expand((setReset >> p) & 1) : rotated;
        break;
      case 1:
        // Write mode 1 copies the latch whole, skipping both the function and the Bit Mask.
        planes.plane[p][offset] = latch;
        continue;
      case 2:
        // Bit p of the CPU byte is plane p's part of a colour, so the upper four bits have no
        // effect.
        data = expand((value >> p) & 1);
        break;
      default:
        data = expand((setReset >> p) & 1);
        break;
    }
    const uint8_t result = combine(data, latch);
    // Mask bits at 0 keep the latch: result AAh, latch 0Fh and mask F0h store AFh.
    planes.plane[p][offset] = static_cast<uint8_t>((result & bitMask) | (latch & ~bitMask));
  }
}

}  // namespace platform
