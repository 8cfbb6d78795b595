#pragma once
// What a CPU access of A000:0000-FFFF meets on the adapter: the planes through the graphics
// controller, a write reaching the planes that the sequencer's Map Mask enables. Memory calls it
// directly, without a virtual call, as drawing the panel makes hundreds of thousands of accesses.

#include <cstdint>
#include <span>

#include "platform/hardware/byte_writes.h"
#include "platform/hardware/vga_graphics_controller.h"
#include "platform/hardware/vga_planes.h"
#include "platform/hardware/vga_sequencer.h"

namespace platform {

class VgaDisplayWindow {
 public:
  VgaDisplayWindow(VgaPlanes& planes, const VgaGraphicsController& gc,
                   const VgaSequencer& sequencer)
      : planes_(planes), gc_(gc), sequencer_(sequencer) {}

  uint8_t read(uint16_t offset) { return gc_.read(planes_, offset); }
  void write(uint16_t offset, uint8_t value) {
    gc_.write(planes_, offset, value, sequencer_.mapMask());
    ++writes_;
  }
  // Each of `count` bytes from `offset` on (wrapping) read and written back as it was read.
  void rewriteRun(uint16_t offset, uint16_t count) {
    gc_.rewriteRun(planes_, offset, count, sequencer_.mapMask());
    writes_ += count;
  }
  // Each of `writes` at base + its offset read and then written with its value, in turn.
  void exchangeEach(uint16_t base, std::span<const ByteWrite> writes) {
    gc_.exchangeEach(planes_, base, writes, sequencer_.mapMask());
    writes_ += writes.size();
  }
  // CPU writes since power-on; `count` more made straight to the planes, by the adapter.
  uint64_t writes() const { return writes_; }
  void countWrites(uint64_t count) { writes_ += count; }

 private:
  VgaPlanes& planes_;
  const VgaGraphicsController& gc_;
  const VgaSequencer& sequencer_;
  uint64_t writes_ = 0;
};

}  // namespace platform
