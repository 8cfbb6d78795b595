#pragma once
// MidiInfo: ZOBRIK-MIDI's 256-byte info block, little-endian, every field at a fixed offset. The
// sequencer works in it; the player copies it and reads it by field; the AdLib driver reads and
// sets a few fields. Its track arrays hold a song's first InfoBlockTracks tracks; the library
// keeps the others in its own state (midi/track_table.h).

#include <array>
#include <cstddef>
#include <cstdint>

namespace midi {

#pragma pack(push, 1)
struct MidiInfo {
  uint16_t device;                         // 0x00 current device, indexes the device table
  uint8_t openFlags;                       // 0x02 bit 0 interrupt-driven, bit 1 fixed programs
  uint8_t fileFlags;                       // 0x03 bit 6 CMF image, bit 7 AdLib sequencer event met
  uint16_t percussionChannel;              // 0x04 0..15
  uint8_t stopped;                         // 0x06
  uint8_t spare;                           // 0x07 always 0
  uint16_t format;                         // 0x08 SMF format; 0 for CMF
  uint16_t trackCount;                     // 0x0a
  uint16_t division;                       // 0x0c ticks per quarter, as the file gives it
  uint32_t tempo;                          // 0x0e microseconds per quarter as last set
  uint32_t songPosition;                   // 0x12 tick of the event dispatched next
  uint16_t eventOffset;                    // 0x16 next byte read, at eventSegment:eventOffset
  uint16_t eventSegment;                   // 0x18 window base paragraph + 1000h per 64 KB past it
  uint16_t currentTrack;                   // 0x1a
  uint8_t timeSigNumerator;                // 0x1c
  uint8_t timeSigDenominator;              // 0x1d
  uint8_t clocksPerClick;                  // 0x1e
  uint8_t thirtySecondsPerQuarter;         // 0x1f
  std::array<uint8_t, 16> channelProgram;  // 0x20 0xFF: no program change yet
  std::array<uint8_t, 16> trackStatus;     // 0x30 running status; 0x2F: track ended
  std::array<uint16_t, 16> trackOffset;    // 0x40 read position in the window, low 16 bits
  std::array<uint32_t, 16> trackTime;      // 0x60 0x7FFFFFFF once ended
  std::array<uint8_t, 16> channelLevel;    // 0xa0
  std::array<uint8_t, 16> channelNote;     // 0xb0
  std::array<int16_t, 16> channelVolume;   // 0xc0 -128..127
  std::array<int16_t, 16> channelTranspose;  // 0xe0 -128..127
};
#pragma pack(pop)

static_assert(sizeof(MidiInfo) == 256);
static_assert(offsetof(MidiInfo, device) == 0x00);
static_assert(offsetof(MidiInfo, openFlags) == 0x02);
static_assert(offsetof(MidiInfo, fileFlags) == 0x03);
static_assert(offsetof(MidiInfo, percussionChannel) == 0x04);
static_assert(offsetof(MidiInfo, stopped) == 0x06);
static_assert(offsetof(MidiInfo, spare) == 0x07);
static_assert(offsetof(MidiInfo, format) == 0x08);
static_assert(offsetof(MidiInfo, trackCount) == 0x0a);
static_assert(offsetof(MidiInfo, division) == 0x0c);
static_assert(offsetof(MidiInfo, tempo) == 0x0e);
static_assert(offsetof(MidiInfo, songPosition) == 0x12);
static_assert(offsetof(MidiInfo, eventOffset) == 0x16);
static_assert(offsetof(MidiInfo, eventSegment) == 0x18);
static_assert(offsetof(MidiInfo, currentTrack) == 0x1a);
static_assert(offsetof(MidiInfo, timeSigNumerator) == 0x1c);
static_assert(offsetof(MidiInfo, timeSigDenominator) == 0x1d);
static_assert(offsetof(MidiInfo, clocksPerClick) == 0x1e);
static_assert(offsetof(MidiInfo, thirtySecondsPerQuarter) == 0x1f);
static_assert(offsetof(MidiInfo, channelProgram) == 0x20);
static_assert(offsetof(MidiInfo, trackStatus) == 0x30);
static_assert(offsetof(MidiInfo, trackOffset) == 0x40);
static_assert(offsetof(MidiInfo, trackTime) == 0x60);
static_assert(offsetof(MidiInfo, channelLevel) == 0xa0);
static_assert(offsetof(MidiInfo, channelNote) == 0xb0);
static_assert(offsetof(MidiInfo, channelVolume) == 0xc0);
static_assert(offsetof(MidiInfo, channelTranspose) == 0xe0);

namespace file_flags {
inline constexpr uint8_t Cmf = 0x40;
inline constexpr uint8_t AdlibEventMet = 0x80;
}  // namespace file_flags

namespace open_flags {
inline constexpr uint8_t InterruptDriven = 0x01;
inline constexpr uint8_t FixedPrograms = 0x02;
}  // namespace open_flags

// The tracks whose entries lie in the info block's track arrays.
inline constexpr uint16_t InfoBlockTracks = 16;

inline constexpr uint8_t TrackEnded = 0x2F;
inline constexpr uint32_t TrackTimeEnded = 0x7FFFFFFF;

}  // namespace midi
