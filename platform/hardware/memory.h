#pragma once
// The machine's real-mode memory: 1 MiB of bytes addressed by segment and offset. The 64 KB display
// window at A000h is routed to the display adapter, which decides what a read or write does there.

#include <cstdint>
#include <span>

#include "platform/far_pointer.h"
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
  uint16_t read16(FarPtr address) const;
  uint32_t read32(FarPtr address) const;
  void write16(FarPtr address, uint16_t value);
  void write32(FarPtr address, uint32_t value);

  // Plain RAM or ROM outside the display window, for copying blocks in and out.
  std::span<uint8_t> bytes(FarPtr address, uint32_t count);
  std::span<const uint8_t> bytes(FarPtr address, uint32_t count) const;

  void attachDisplayWindow(VgaDisplayWindow* window) { display_ = window; }

 private:
  static constexpr uint32_t DisplayWindowStart = 0xA0000;
  static bool inDisplayWindow(uint32_t linear) { return linear - DisplayWindowStart < 0x10000; }

  ZeroedBuffer<uint8_t> bytes_;
  VgaDisplayWindow* display_ = nullptr;
};

}  // namespace platform
