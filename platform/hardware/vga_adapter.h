#pragma once
// The EGA/VGA adapter: display memory at A000h (four planes behind the graphics controller), the
// sequencer, the CRTC at 3D4h or 3B4h (as the miscellaneous output register selects), the
// attribute controller, input status 1 with a vertical retrace that runs on the machine clock, and
// a renderer of the visible area for the host. Every write to display memory or to a register
// bumps the change count, so that a host redraws only when something may have changed.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/hardware/byte_writes.h"
#include "platform/hardware/io_bus.h"
#include "platform/hardware/memory.h"
#include "platform/hardware/rgb_frame.h"
#include "platform/hardware/vga_attribute_controller.h"
#include "platform/hardware/vga_crtc.h"
#include "platform/hardware/vga_display_window.h"
#include "platform/hardware/vga_graphics_controller.h"
#include "platform/hardware/vga_planes.h"
#include "platform/hardware/vga_sequencer.h"
#include "platform/hardware/vga_timing.h"
#include "platform/machine_clock.h"

namespace platform {

enum class VgaGeneration { Ega, Vga };

class VgaAdapter final : public PortDevice {
 public:
  VgaAdapter(VgaGeneration generation, Memory& memory, IoBus& io, const MachineClock& clock);
  VgaAdapter(const VgaAdapter&) = delete;
  VgaAdapter& operator=(const VgaAdapter&) = delete;
  ~VgaAdapter();

  VgaGeneration generation() const { return generation_; }

  // What tests and the BIOS look at directly, without the side effects of port access.
  VgaPlanes& planes() { return planes_; }
  const VgaPlanes& planes() const { return planes_; }
  const VgaGraphicsController& graphicsController() const { return gc_; }
  const VgaSequencer& sequencer() const { return sequencer_; }
  const VgaCrtc& crtc() const { return crtc_; }
  const VgaAttributeController& attributeController() const { return attributes_; }
  uint16_t crtcBasePort() const;
  uint8_t inputStatus1() const;

  // The start address that the display uses: the CRTC's value as it stood at the last vertical
  // retrace.
  uint16_t displayedStartAddress();
  // A mode set takes longer than a frame: the display starts from the new address at once.
  void latchDisplayStart();
  // Each write's Bit Mask set as a word write to the graphics controller's ports makes it, then
  // its byte read and written through the display window.
  void maskedWrites(std::span<const MaskedWrite> writes);
  // The character generator of the text modes (plane 2 on the hardware), loaded by the BIOS.
  void loadCharacterGenerator(std::span<const uint8_t> glyphs, int height);
  // The text buffer at B800:0000 that the text modes show.
  void setTextBuffer(const uint8_t* text) { textBuffer_ = text; }

  int frameRateHz() const;
  VgaFrameTiming timing() const { return VgaFrameTiming::from(crtc_, frameRateHz()); }
  bool graphicsMode() const {
    return (gc_.reg(vga_gc::Miscellaneous) & vga_gc::GraphicsModeBit) != 0;
  }

  // The visible picture in RGB: 640 x 480 in mode 18, 640 x 350 in mode 16.
  RgbFrame render();

  uint64_t changeCount() const { return changes_ + window_.writes(); }
  // CPU writes of display memory since power-on, for counting what a drawing operation costs.
  uint64_t memoryWrites() const { return window_.writes(); }

 private:
  // PortDevice: the attribute controller, sequencer and graphics controller ports at 3C0h-3CFh,
  // and the CRTC and input status 1 at both bases.
  uint8_t readPort(uint16_t port) override;
  void writePort(uint16_t port, uint8_t value) override;
  // The graphics controller's and the sequencer's index and data in one call (the drawing's
  // traffic); any other word goes byte by byte.
  void writePortWord(uint16_t port, uint16_t value) override {
    const auto index = static_cast<uint8_t>(value);
    const auto data = static_cast<uint8_t>(value >> 8);
    if (port == vga_port::GraphicsIndex) {
      gc_.writeIndex(index);
      gc_.writeData(data);
    } else if (port == vga_port::SequencerIndex) {
      sequencer_.writeIndex(index);
      sequencer_.writeData(data);
    } else {
      writePortBytes(port, value);
      return;
    }
    // Two writes, as two byte-wide ones count.
    changed();
    changed();
  }
  // A write to the CRTC's index or data port at the selected base; false for any other port.
  bool writeCrtcPort(uint16_t port, uint8_t value);
  // Kept out of line, so that the word path above needs no stack frame of its own.
  [[gnu::noinline]] void writePortBytes(uint16_t port, uint16_t value);
  // A change other than a write of display memory (those are counted apart).
  void changed() { ++changes_; }
  void settleDisplayStart();

  VgaGeneration generation_;
  Memory& memory_;
  const MachineClock& clock_;
  VgaPlanes planes_;
  VgaGraphicsController gc_;
  VgaSequencer sequencer_;
  VgaCrtc crtc_;
  VgaAttributeController attributes_;
  uint8_t misc_ = 0;
  uint16_t displayedStart_ = 0;
  uint64_t startWrittenAt_ = 0;
  std::vector<uint8_t> characterGenerator_;
  int characterHeight_ = 0;
  const uint8_t* textBuffer_ = nullptr;
  uint64_t changes_ = 0;  // display writes are counted by the window; changeCount() adds them in
  VgaDisplayWindow window_{planes_, gc_, sequencer_};
  std::vector<IoPort> ports_;
};

}  // namespace platform
