#pragma once
// The machine's real-mode memory: 1 MiB of bytes addressed by segment and offset. The 64 KB display
// window at A000h is routed to the display adapter, which decides what a read or write does there.

#include <cstdint>
#include <span>

#include "platform/far_pointer.h"
#include "platform/hardware/byte_writes.h"
#include "platform/hardware/vga_display_window.h"
#include "platform/hardware/zeroed_buffer.h"

namespace platform {

class Memory {
 public:
  static constexpr uint32_t Size = 0x110000;  // 1 MiB plus the wrap-around above FFFF:000F
  static constexpr uint16_t DisplaySegment = 0xA000;

  Memory();

  // Byte accesses are the program's commonest: inline, with one test for the display window.
  uint8_t read8(FarPtr address) const {
    const uint32_t linear = address.linear();
    if (display_ != nullptr && inDisplayWindow(linear)) {
      return display_->read(static_cast<uint16_t>(linear - DisplayWindowStart));
    }
    return bytes_[linear];
  }
  void write8(FarPtr address, uint8_t value) {
    const uint32_t linear = address.linear();
    if (display_ != nullptr && inDisplayWindow(linear)) {
      display_->write(static_cast<uint16_t>(linear - DisplayWindowStart), value);
      return;
    }
    bytes_[linear] = value;
  }
  // Words and double words, low byte first: taken at once where their bytes lie side by side in
  // plain memory (not wrapping at the end of the segment, not in the display window), else byte
  // by byte.
  uint16_t read16(FarPtr address) const {
    if (const uint8_t* at = plain(address, 2)) return static_cast<uint16_t>(at[0] | at[1] << 8);
    return static_cast<uint16_t>(read8(address) | (read8(address + 1) << 8));
  }
  uint32_t read32(FarPtr address) const {
    if (const uint8_t* at = plain(address, 4)) {
      return at[0] | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
    }
    return read16(address) | (uint32_t{read16(address + 2)} << 16);
  }
  void write16(FarPtr address, uint16_t value) {
    if (uint8_t* at = plain(address, 2)) {
      at[0] = static_cast<uint8_t>(value);
      at[1] = static_cast<uint8_t>(value >> 8);
      return;
    }
    write8(address, static_cast<uint8_t>(value));
    write8(address + 1, static_cast<uint8_t>(value >> 8));
  }
  void write32(FarPtr address, uint32_t value) {
    write16(address, static_cast<uint16_t>(value));
    write16(address + 2, static_cast<uint16_t>(value >> 16));
  }

  // A string move (rep movsb): `count` bytes, each read at `from` and then written at `to`, the
  // offsets rising and wrapping in their segments. A move of display bytes onto themselves loads
  // the latches from each byte and writes it back: a run of bytes drawn under one Bit Mask, which
  // the adapter takes in one call.
  void moveString(FarPtr to, FarPtr from, uint16_t count);

  // Each of `writes` in turn an exchange (xchg) at base + its offset: the byte read, then its
  // value written. In the display window each read loads the latches that its write combines
  // with, and the adapter takes the whole run in one call.
  void exchangeEach(FarPtr base, std::span<const ByteWrite> writes);

  // Plain RAM or ROM outside the display window, for copying blocks in and out.
  std::span<uint8_t> bytes(FarPtr address, uint32_t count);
  std::span<const uint8_t> bytes(FarPtr address, uint32_t count) const;

  void attachDisplayWindow(VgaDisplayWindow* window) { display_ = window; }

 private:
  static constexpr uint32_t DisplayWindowStart = 0xA0000;
  static bool inDisplayWindow(uint32_t linear) { return linear - DisplayWindowStart < 0x10000; }
  // Where `count` bytes at `address` lie side by side in plain memory, else nullptr.
  const uint8_t* plain(FarPtr address, uint16_t count) const {
    return isPlain(address, count) ? bytes_.data() + address.linear() : nullptr;
  }
  uint8_t* plain(FarPtr address, uint16_t count) {
    return isPlain(address, count) ? bytes_.data() + address.linear() : nullptr;
  }
  bool isPlain(FarPtr address, uint16_t count) const {
    if (address.offset > 0x10000 - count) return false;
    const uint32_t linear = address.linear();
    return display_ == nullptr || linear + count <= DisplayWindowStart ||
           linear >= DisplayWindowStart + 0x10000;
  }

  ZeroedBuffer<uint8_t> bytes_;
  VgaDisplayWindow* display_ = nullptr;
};

}  // namespace platform
