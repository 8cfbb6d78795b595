#pragma once
// Named fields of the BIOS data area at segment 0040h, as the BIOS keeps them.

#include <cstdint>

#include "platform/far_pointer.h"

namespace platform::bda {

inline constexpr uint16_t Segment = 0x0040;
constexpr FarPtr at(uint16_t offset) {
  return {offset, Segment};
}

inline constexpr uint16_t KeyboardHead = 0x1A;  // u16, offset of the next key to read
inline constexpr uint16_t KeyboardTail = 0x1C;  // u16, offset where the next key is stored
inline constexpr uint16_t KeyboardBufferStart = 0x1E;
inline constexpr uint16_t KeyboardBufferEnd = 0x3E;  // one past the last word of the ring
inline constexpr uint16_t VideoMode = 0x49;          // u8
inline constexpr uint16_t ScreenColumns = 0x4A;      // u16
inline constexpr uint16_t PageSize = 0x4C;           // u16, bytes of one page
inline constexpr uint16_t PageStart = 0x4E;          // u16
inline constexpr uint16_t CursorPositions = 0x50;    // u16[8]
inline constexpr uint16_t CursorType = 0x60;         // u16, start and end scan line
inline constexpr uint16_t ActivePage = 0x62;         // u8
inline constexpr uint16_t CrtcBase = 0x63;           // u16, 3D4h colour, 3B4h mono
inline constexpr uint16_t ModeControl = 0x65;        // u8
inline constexpr uint16_t ColourPalette = 0x66;      // u8
inline constexpr uint16_t TickCount = 0x6C;          // u32, 18.2 per second since midnight
inline constexpr uint16_t MidnightFlag = 0x70;       // u8
inline constexpr uint16_t ScreenRows = 0x84;         // u8, rows minus one
inline constexpr uint16_t CharacterHeight = 0x85;    // u16, scan lines per character
inline constexpr uint16_t EgaMiscInfo = 0x87;        // u8
inline constexpr uint16_t EgaSwitches = 0x88;        // u8
inline constexpr uint16_t VgaFlags = 0x89;           // u8

inline constexpr uint32_t TicksPerDay = 0x1800B0;

}  // namespace platform::bda
