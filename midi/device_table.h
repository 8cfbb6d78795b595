#pragma once
// The device table: four records of 16 slots, each the entry point of a driver routine. Devices 0
// (AdLib melodic) and 1 (AdLib percussive) give every channel a voice of its own; devices 2
// (melodic) and 3 (percussive) share the card's voices among all channels. An empty slot is never
// called.

#include <array>
#include <cstdint>

#include "platform/far_pointer.h"

namespace midi {

enum class Slot : uint8_t {
  Open = 0,
  Control = 1,
  // Puts the device back as its Open left it, as far as a song can change it (mode, instruments,
  // pitch bends, bend range), silently and without detecting the card again; called at the start
  // of every song.
  Reset = 2,
  NoteOn = 8,
  NoteOff = 9,
  // A control change (channel, controller, value); devices 0 and 1 leave it empty.
  ControlChange = 10,
  ProgramChange = 12,
  SetLevel = 13,
  PitchBend = 14,
};

inline constexpr size_t SlotCount = 16;
inline constexpr size_t DeviceCount = 4;

// A slot routine's answer: a 16- or 32-bit value and, beside it, the refused flag.
struct SlotResult {
  int32_t value = 0;
  bool refused = false;
};

// A slot's arguments in the order the slot table gives them; `pointer` is the Open slot's
// parameter block.
struct SlotArguments {
  uint16_t first = 0;
  uint16_t second = 0;
  uint16_t third = 0;
  platform::FarPtr pointer{};
};

using SlotRoutine = SlotResult (*)(void* driver, const SlotArguments& arguments);

struct DeviceSlot {
  SlotRoutine routine = nullptr;  // nullptr marks an empty slot
  void* driver = nullptr;
};

struct MidiDevice {
  std::array<DeviceSlot, SlotCount> slots{};
  DeviceSlot& operator[](Slot slot) { return slots[static_cast<size_t>(slot)]; }
  const DeviceSlot& operator[](Slot slot) const { return slots[static_cast<size_t>(slot)]; }
};

using MidiDeviceTable = std::array<MidiDevice, DeviceCount>;

}  // namespace midi
