#pragma once
// Ports, register indexes and bit fields of the EGA/VGA adapter, named as in the hardware
// reference.

#include <cstdint>

namespace platform {

namespace vga_port {
inline constexpr uint16_t AttributeIndexData = 0x3C0;  // write: index, then data (flip-flop)
inline constexpr uint16_t AttributeDataRead = 0x3C1;
inline constexpr uint16_t MiscOutputWrite = 0x3C2;
inline constexpr uint16_t InputStatus0 = 0x3C2;  // read
inline constexpr uint16_t SequencerIndex = 0x3C4;
inline constexpr uint16_t SequencerData = 0x3C5;
inline constexpr uint16_t MiscOutputRead = 0x3CC;
inline constexpr uint16_t GraphicsIndex = 0x3CE;
inline constexpr uint16_t GraphicsData = 0x3CF;
inline constexpr uint16_t CrtcIndexColour = 0x3D4;
inline constexpr uint16_t CrtcIndexMono = 0x3B4;
// Input status 1 lies six ports above the CRTC index port: 3DAh or 3BAh.
inline constexpr uint16_t InputStatus1FromCrtc = 6;
}  // namespace vga_port

// Graphics controller registers (index at 3CEh, data at 3CFh).
namespace vga_gc {
inline constexpr uint8_t SetReset = 0x00;        // bits 0-3: the colour Set/Reset writes
inline constexpr uint8_t EnableSetReset = 0x01;  // bits 0-3: planes that take Set/Reset
inline constexpr uint8_t ColourCompare = 0x02;   // bits 0-3: the colour read mode 1 looks for
inline constexpr uint8_t DataRotate = 0x03;      // bits 0-2 rotate count, bits 3-4 function
inline constexpr uint8_t ReadMapSelect = 0x04;   // bits 0-1: the plane read mode 0 returns
inline constexpr uint8_t Mode = 0x05;            // bits 0-1 write mode, bit 3 read mode
inline constexpr uint8_t Miscellaneous = 0x06;   // bit 0 graphics, bits 2-3 memory map
inline constexpr uint8_t ColourDontCare = 0x07;  // bits 0-3: planes read mode 1 compares
inline constexpr uint8_t BitMask = 0x08;         // pixels that take the new data
inline constexpr uint8_t Count = 9;

inline constexpr uint8_t RotateCountMask = 0x07;
inline constexpr uint8_t FunctionShift = 3;
inline constexpr uint8_t WriteModeMask = 0x03;
inline constexpr uint8_t ReadMode1 = 0x08;
inline constexpr uint8_t GraphicsModeBit = 0x01;

// Data Rotate bits 3-4: how the data combine with the latches.
enum class Function : uint8_t { Replace = 0, And = 1, Or = 2, Xor = 3 };
}  // namespace vga_gc

// Sequencer registers (index at 3C4h, data at 3C5h).
namespace vga_seq {
inline constexpr uint8_t Reset = 0x00;
inline constexpr uint8_t ClockingMode = 0x01;  // bit 0: 8-dot characters, bit 5: screen off
inline constexpr uint8_t MapMask = 0x02;       // bits 0-3: planes a CPU write reaches
inline constexpr uint8_t CharacterMapSelect = 0x03;
inline constexpr uint8_t MemoryMode = 0x04;
inline constexpr uint8_t Count = 5;
}  // namespace vga_seq

// CRT controller registers (index at base, data at base + 1).
namespace vga_crtc {
inline constexpr uint8_t HorizontalTotal = 0x00;
inline constexpr uint8_t HorizontalDisplayEnd = 0x01;  // characters shown per line, minus one
inline constexpr uint8_t VerticalTotal = 0x06;
inline constexpr uint8_t Overflow = 0x07;         // bit 8 (and 9) of the vertical counts
inline constexpr uint8_t PresetRowScan = 0x08;    // bits 0-4: first scan line of the top row
inline constexpr uint8_t MaximumScanLine = 0x09;  // bits 0-4: scan lines per character row - 1
inline constexpr uint8_t StartAddressHigh = 0x0C;
inline constexpr uint8_t StartAddressLow = 0x0D;
inline constexpr uint8_t VerticalRetraceStart = 0x10;
inline constexpr uint8_t VerticalRetraceEnd = 0x11;  // bits 0-3: the line counter's end value
inline constexpr uint8_t VerticalDisplayEnd = 0x12;
inline constexpr uint8_t Offset = 0x13;  // row stride in words (two bytes per unit)
inline constexpr uint8_t Count = 0x19;
}  // namespace vga_crtc

// Attribute controller registers (index and data through 3C0h).
namespace vga_attr {
inline constexpr uint8_t PaletteCount = 16;   // 00h-0Fh: the 16 palette entries
inline constexpr uint8_t ModeControl = 0x10;  // bit 0: graphics
inline constexpr uint8_t OverscanColour = 0x11;
inline constexpr uint8_t ColourPlaneEnable = 0x12;  // bits 0-3: planes that reach the palette
inline constexpr uint8_t HorizontalPanning = 0x13;  // bits 0-3: pixels the picture moves left
inline constexpr uint8_t ColourSelect = 0x14;
inline constexpr uint8_t Count = 0x15;
inline constexpr uint8_t IndexMask = 0x1F;
inline constexpr uint8_t PaletteAddressSource = 0x20;  // index bit 5: the picture is shown
}  // namespace vga_attr

namespace vga_status {
inline constexpr uint8_t DisplayInactive = 0x01;  // input status 1 bit 0
inline constexpr uint8_t VerticalRetrace = 0x08;  // input status 1 bit 3
}  // namespace vga_status

namespace vga_misc {
inline constexpr uint8_t ColourIoAddress = 0x01;  // CRTC at 3D4h (else 3B4h)
}

}  // namespace platform
