#pragma once
// The graphics controller: what a CPU read or write of display memory does with the planes and the
// latches, under the write mode, read mode, Set/Reset, rotate, function and Bit Mask registers.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "platform/hardware/byte_writes.h"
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
    if (index >= vga_gc::Count) return;
    registers_[index] = value;
    refreshWritePath(index);
  }

  // A CPU read of display memory: the latches are loaded, the result follows the read mode.
  // Inline, as are writes: drawing a panel makes hundreds of thousands of them.
  uint8_t read(VgaPlanes& planes, uint16_t offset) const;
  // A CPU write of display memory; `mapMask` is the sequencer's Map Mask.
  void write(VgaPlanes& planes, uint16_t offset, uint8_t value, uint8_t mapMask) const;
  // `count` bytes from `offset` on (wrapping), each read and then written back as it was read.
  void rewriteRun(VgaPlanes& planes, uint16_t offset, uint16_t count, uint8_t mapMask) const;
  // Each of `writes` in turn: the Bit Mask set to its mask (through the index and data ports, so
  // that the index is left at the Bit Mask), then its byte read and written with its value.
  void maskedWrites(VgaPlanes& planes, std::span<const MaskedWrite> writes, uint8_t mapMask);
  // Each of `writes` at base + its offset read and then written with its value, in turn.
  void exchangeEach(VgaPlanes& planes, uint16_t base, std::span<const ByteWrite> writes,
                    uint8_t mapMask) const;

 private:
  // Bit p of a 4-bit plane set (a colour, Set/Reset, Enable Set/Reset) spread to all of byte p.
  static constexpr std::array<uint32_t, 16> PlaneBytes = [] {
    std::array<uint32_t, 16> bytes{};
    for (uint32_t planes = 0; planes < bytes.size(); ++planes) {
      for (int p = 0; p < VgaPlanes::PlaneCount; ++p) {
        if ((planes >> p) & 1) bytes[planes] |= 0xFFu << VgaPlanes::shiftOf(p);
      }
    }
    return bytes;
  }();
  static uint32_t spread(uint8_t planes) { return PlaneBytes[planes & 0x0F]; }
  // One byte in every plane's byte of the word.
  static uint32_t everyPlane(uint8_t value) { return value * 0x01010101u; }

  // The four planes are worked on at once, one byte of a word each (plane 0 in the low byte).
  uint32_t combine(uint32_t data, uint32_t latches) const;

  // What a write takes from the registers, kept as words whenever one of them changes, each
  // register remaking only what it enters: a panel sets a register for every few bytes it writes.
  // Drawing the panel takes 11% fewer instructions.
  void refreshWritePath(uint8_t index) {
    switch (index) {
      case vga_gc::SetReset:
        setReset_ = spread(registers_[vga_gc::SetReset]);
        refreshFunction();
        return;
      case vga_gc::EnableSetReset:
        fromSetReset_ = spread(registers_[vga_gc::EnableSetReset]);
        refreshQuickPaths();
        return;
      case vga_gc::DataRotate:
        rotateCount_ = registers_[vga_gc::DataRotate] & vga_gc::RotateCountMask;
        function_ = static_cast<vga_gc::Function>(
            (registers_[vga_gc::DataRotate] >> vga_gc::FunctionShift) & 3);
        refreshQuickPaths();
        refreshFunction();
        return;
      case vga_gc::Mode:
        writeMode_ = registers_[vga_gc::Mode] & vga_gc::WriteModeMask;
        refreshQuickPaths();
        return;
      case vga_gc::BitMask:
        bitMask_ = everyPlane(registers_[vga_gc::BitMask]);
        refreshMaskedBits();
        return;
      default:
        return;
    }
  }
  // Two kinds of write cost half the instructions of the others. Write mode 0 with every plane
  // from Set/Reset, as the drawing library writes: the byte written does not matter, and each
  // function comes down to latch bits cleared and bits flipped under the Bit Mask (Replace clears
  // all and flips Set/Reset's, AND clears where Set/Reset is 0, OR clears and flips Set/Reset's,
  // XOR flips them). And Replace and XOR are the same with the written data's bits flipped in
  // place of Set/Reset's, where the data is the byte written (write mode 0 with no plane from
  // Set/Reset and no rotation: a needle is drawn so, through the Map Mask) or the colour it gives
  // (write mode 2: text).
  void refreshQuickPaths() {
    setResetOnly_ = writeMode_ == 0 && fromSetReset_ == everyPlane(0xFF);
    const bool flipsData =
        function_ == vga_gc::Function::Replace || function_ == vga_gc::Function::Xor;
    dataOnly_ = flipsData &&
                ((writeMode_ == 0 && fromSetReset_ == 0 && rotateCount_ == 0) || writeMode_ == 2);
  }
  void refreshFunction() {
    switch (function_) {
      case vga_gc::Function::Replace:
        cleared_ = everyPlane(0xFF);
        break;
      case vga_gc::Function::And:
        cleared_ = ~setReset_;
        break;
      case vga_gc::Function::Or:
        cleared_ = setReset_;
        break;
      case vga_gc::Function::Xor:
        cleared_ = 0;
        break;
    }
    flipped_ = function_ == vga_gc::Function::And ? 0 : setReset_;
    refreshMaskedBits();
  }
  // The Bit Mask, which a line sets for nearly every byte, costs two instructions more.
  void refreshMaskedBits() {
    keep_ = ~(bitMask_ & cleared_);
    flip_ = bitMask_ & flipped_;
  }

  uint8_t index_ = 0;
  std::array<uint8_t, vga_gc::Count> registers_{};
  uint32_t setReset_ = 0;      // Set/Reset, spread to its planes
  uint32_t fromSetReset_ = 0;  // the planes whose data come from Set/Reset in write mode 0
  uint8_t rotateCount_ = 0;
  vga_gc::Function function_ = vga_gc::Function::Replace;
  uint8_t writeMode_ = 0;
  uint32_t bitMask_ = 0;       // the Bit Mask in every plane's byte
  bool setResetOnly_ = false;  // a write is (latches & keep_) ^ flip_
  bool dataOnly_ = false;      // a write is (latches & keep_) ^ (its data & the Bit Mask)
  uint32_t cleared_ = 0;       // the bits the function clears under the Bit Mask
  uint32_t flipped_ = 0;       // and those it then flips
  uint32_t keep_ = 0;
  uint32_t flip_ = 0;
};

inline uint8_t VgaGraphicsController::read(VgaPlanes& planes, uint16_t offset) const {
  planes.loadLatches(offset);
  if ((registers_[vga_gc::Mode] & vga_gc::ReadMode1) == 0) {
    return planes.latch(registers_[vga_gc::ReadMapSelect] & 0x03);
  }
  // Read mode 1: a bit is 1 where the pixel's colour matches Colour Compare in every plane that
  // Colour Don't Care includes.
  const uint32_t differs = (planes.latches ^ spread(registers_[vga_gc::ColourCompare])) &
                           spread(registers_[vga_gc::ColourDontCare]);
  return static_cast<uint8_t>(~(differs | differs >> 8 | differs >> 16 | differs >> 24));
}

inline uint32_t VgaGraphicsController::combine(uint32_t data, uint32_t latches) const {
  switch (function_) {
    case vga_gc::Function::Replace:
      return data;
    case vga_gc::Function::And:
      return data & latches;
    case vga_gc::Function::Or:
      return data | latches;
    case vga_gc::Function::Xor:
      return data ^ latches;
  }
  return data;
}

inline void VgaGraphicsController::write(VgaPlanes& planes, uint16_t offset, uint8_t value,
                                         uint8_t mapMask) const {
  const uint32_t latches = planes.latches;
  uint32_t result = latches;  // write mode 1: the latches as they are, whatever the Bit Mask
  if (setResetOnly_) {
    result = (latches & keep_) ^ flip_;
  } else if (dataOnly_) {
    const uint32_t data = writeMode_ == 2 ? spread(value) : everyPlane(value);
    result = (latches & keep_) ^ (data & bitMask_);
  } else if (writeMode_ != 1) {
    const uint8_t rotated = std::rotr(value, rotateCount_);
    uint32_t data = 0;
    uint32_t fromData = bitMask_;
    if (writeMode_ == 0) {
      data = (setReset_ & fromSetReset_) | (everyPlane(rotated) & ~fromSetReset_);
    } else if (writeMode_ == 2) {
      data = spread(value);
    } else {
      data = setReset_;
      fromData &= everyPlane(rotated);
    }
    result = (combine(data, latches) & fromData) | (latches & ~fromData);
  }
  const uint32_t reached = spread(mapMask);
  uint32_t& word = planes.words[offset];
  word = (word & ~reached) | (result & reached);
}

inline void VgaGraphicsController::rewriteRun(VgaPlanes& planes, uint16_t offset, uint16_t count,
                                              uint8_t mapMask) const {
  if (count == 0) return;
  if (!setResetOnly_) {
    for (uint16_t i = 0; i < count; ++i) {
      const auto at = static_cast<uint16_t>(offset + i);
      write(planes, at, read(planes, at), mapMask);
    }
    return;
  }
  // Each byte's latches are its own word, so a write comes down to (word & keep) ^ flip, with the
  // planes that the Map Mask leaves out kept; the latches end as the last byte read them.
  const uint32_t reached = spread(mapMask);
  const uint32_t keep = keep_ | ~reached;
  const uint32_t flip = flip_ & reached;
  planes.latches = planes.words[static_cast<uint16_t>(offset + count - 1)];
  const auto rewrite = [&](uint32_t* words, size_t length) {
    for (size_t i = 0; i < length; ++i) words[i] = (words[i] & keep) ^ flip;
  };
  const size_t beforeWrap = std::min<size_t>(count, VgaPlanes::PlaneSize - offset);
  rewrite(planes.words.data() + offset, beforeWrap);
  rewrite(planes.words.data(), count - beforeWrap);
}

inline void VgaGraphicsController::exchangeEach(VgaPlanes& planes, uint16_t base,
                                                std::span<const ByteWrite> writes,
                                                uint8_t mapMask) const {
  if (writes.empty()) return;
  if (!dataOnly_ || writeMode_ != 0) {
    for (const ByteWrite& write : writes) {
      const auto at = static_cast<uint16_t>(base + write.offset);
      read(planes, at);
      this->write(planes, at, write.value, mapMask);
    }
    return;
  }
  // Each byte's latches are its own word before its write; the latches end as the last read them.
  const uint32_t reached = spread(mapMask);
  const uint32_t keep = keep_ | ~reached;
  const uint32_t flipped = bitMask_ & reached;
  uint32_t latches = 0;
  for (const ByteWrite& write : writes) {
    uint32_t& word = planes.words[static_cast<uint16_t>(base + write.offset)];
    latches = word;
    word = (latches & keep) ^ (everyPlane(write.value) & flipped);
  }
  planes.latches = latches;
}

inline void VgaGraphicsController::maskedWrites(VgaPlanes& planes,
                                                std::span<const MaskedWrite> writes,
                                                uint8_t mapMask) {
  if (writes.empty()) return;
  if (!setResetOnly_ && !dataOnly_) {
    for (const MaskedWrite& write : writes) {
      writeIndex(vga_gc::BitMask);
      writeData(write.bitMask);
      read(planes, write.offset);
      this->write(planes, write.offset, write.value, mapMask);
    }
    return;
  }
  // Either quick path with each write's own Bit Mask: its latches (its own word) kept but for the
  // bits the function clears under the mask, and then the bits of Set/Reset or of the data under
  // the mask flipped, on the planes the Map Mask reaches. The registers end as the last set them.
  const uint32_t reached = spread(mapMask);
  uint32_t latches = 0;
  for (const MaskedWrite& write : writes) {
    const uint32_t bitMask = everyPlane(write.bitMask);
    const uint32_t data = setResetOnly_     ? flipped_
                          : writeMode_ == 2 ? spread(write.value)
                                            : everyPlane(write.value);
    uint32_t& word = planes.words[write.offset];
    latches = word;
    word = (latches & (~(bitMask & cleared_) | ~reached)) ^ (data & bitMask & reached);
  }
  planes.latches = latches;
  writeIndex(vga_gc::BitMask);
  writeData(writes.back().bitMask);
}

}  // namespace platform
