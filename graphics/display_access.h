#pragma once
// How the library reaches the adapter: graphics controller and sequencer registers as one word
// output each (index in the low byte, value in the high), CPU reads and writes of display memory
// at A000h, the CRTC at the base port the BIOS data area names, and input status 1 beside it.

#include <cstdint>
#include <span>

#include "graphics/graphics_types.h"
#include "platform/hardware/byte_writes.h"
#include "platform/machine.h"

namespace graphics {

namespace gc {
inline constexpr uint8_t SetReset = 0x00;
inline constexpr uint8_t EnableSetReset = 0x01;
inline constexpr uint8_t DataRotate = 0x03;
inline constexpr uint8_t ReadMapSelect = 0x04;
inline constexpr uint8_t Mode = 0x05;
inline constexpr uint8_t ColourDontCare = 0x07;
inline constexpr uint8_t BitMask = 0x08;

inline constexpr uint8_t WriteMode0ReadMode1 = 0x08;
inline constexpr uint8_t WriteMode2ReadMode1 = 0x0A;
}  // namespace gc

namespace crtc {
inline constexpr uint8_t PresetRowScan = 0x08;
inline constexpr uint8_t StartAddressHigh = 0x0C;
inline constexpr uint8_t StartAddressLow = 0x0D;
inline constexpr uint8_t Offset = 0x13;
}  // namespace crtc

namespace port {
inline constexpr uint16_t AttributeController = 0x3C0;
inline constexpr uint16_t SequencerIndex = 0x3C4;
inline constexpr uint16_t GraphicsIndex = 0x3CE;
inline constexpr uint16_t InputStatus1FromCrtc = 6;
}  // namespace port

inline constexpr uint8_t SequencerMapMask = 0x02;
// The attribute controller's index of register 13h (horizontal panning) with the palette address
// source on, so that the picture stays shown.
inline constexpr uint8_t AttributePanningShown = 0x33;
inline constexpr uint8_t AttributeShowPicture = 0x20;
inline constexpr uint8_t VerticalRetrace = 0x08;  // input status 1 bit 3

class DisplayAccess {
 public:
  explicit DisplayAccess(platform::Machine& machine) : machine_(machine) {}

  // The drawing's every byte passes through these: inline.
  void setGraphics(uint8_t index, uint8_t value) {
    machine_.out16(port::GraphicsIndex, static_cast<uint16_t>(index | (value << 8)));
  }
  void setMapMask(uint8_t planes) {
    machine_.out16(port::SequencerIndex, static_cast<uint16_t>(SequencerMapMask | (planes << 8)));
  }
  uint8_t read(uint16_t offset) { return machine_.memory().read8({offset, DisplaySegment}); }
  void write(uint16_t offset, uint8_t value) {
    machine_.memory().write8({offset, DisplaySegment}, value);
  }
  // A read that loads the latches, then a write of `value` to the same byte.
  void readThenWrite(uint16_t offset, uint8_t value) {
    read(offset);
    write(offset, value);
  }
  // Each byte of `writes` at base + its offset read, loading the latches, and then written with its
  // value, by one call.
  void readThenWriteEach(uint16_t base, std::span<const platform::ByteWrite> writes) {
    machine_.memory().exchangeEach({base, DisplaySegment}, writes);
  }
  // Each of `writes` under its own Bit Mask: the Bit Mask set, the byte read and then written with
  // its value, the run handed over by one call.
  void writeMaskedEach(std::span<const platform::MaskedWrite> writes) {
    machine_.maskedDisplayWrites(writes);
  }
  // The byte written back as it was read: with Set/Reset on every plane only the Bit Mask matters.
  // Loads the latches from a byte and writes it back through the write mode and the bit mask.
  void rewrite(uint16_t offset) { write(offset, read(offset)); }
  // `count` bytes from `offset` on rewritten in turn, by one string move of the bytes onto
  // themselves: a horizontal run under one Bit Mask.
  void rewriteRun(uint16_t offset, uint16_t count) {
    const platform::FarPtr at{offset, DisplaySegment};
    machine_.memory().moveString(at, at, count);
  }
  void writeMasked(uint16_t offset, uint8_t bitMask) {
    setGraphics(gc::BitMask, bitMask);
    rewrite(offset);
  }

  uint16_t crtcBase();
  void setCrtc(uint8_t index, uint8_t value);
  uint8_t readInputStatus1();
  // Polls input status 1 until the vertical retrace is (or is not) in progress. A machine whose
  // clock never moves has no retrace to wait for, so the wait gives up after many polls without
  // any time passing.
  void waitForRetrace(bool inRetrace);

 private:
  platform::Machine& machine_;
};

}  // namespace graphics
