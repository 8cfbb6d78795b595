#pragma once
// A device for ZOBRIK-MIDI's device table that only counts the calls of each slot, and opens.

#include <array>
#include <cstdint>

#include "midi/device_table.h"

namespace test_support {

struct SlotCounts {
  std::array<uint64_t, midi::SlotCount> calls{};
  uint64_t operator[](midi::Slot slot) const { return calls[static_cast<size_t>(slot)]; }
};

namespace counting_device_detail {
template <midi::Slot slot>
midi::SlotResult count(void* counts, const midi::SlotArguments&) {
  ++static_cast<SlotCounts*>(counts)->calls[static_cast<size_t>(slot)];
  return {};
}
}  // namespace counting_device_detail

// Both records of the table count into `counts`.
inline midi::MidiDeviceTable countingDeviceTable(SlotCounts& counts) {
  using namespace counting_device_detail;
  using midi::Slot;
  midi::MidiDevice device;
  device[Slot::Open] = {count<Slot::Open>, &counts};
  device[Slot::Control] = {count<Slot::Control>, &counts};
  device[Slot::NoteOn] = {count<Slot::NoteOn>, &counts};
  device[Slot::NoteOff] = {count<Slot::NoteOff>, &counts};
  device[Slot::ProgramChange] = {count<Slot::ProgramChange>, &counts};
  device[Slot::SetLevel] = {count<Slot::SetLevel>, &counts};
  device[Slot::PitchBend] = {count<Slot::PitchBend>, &counts};
  return {device, device};
}

}  // namespace test_support
