/*
 * Ties the timer's step and the song context to one shared info block, and routes device calls
 * through the current device's slots.
 */
#include "midi/library_state.h"

#include "midi/sequencer.h"

namespace midi {

LibraryState::LibraryState(platform::Machine& machineRef, const MidiDeviceTable& deviceTable,
                           EventHooks eventHooks)
    : machine(machineRef),
      devices(deviceTable),
      hooks(std::move(eventHooks)),
      timer(machineRef, marked.info, [this] { return MidiStep(*this); }) {
  song.info = &marked.info;
  // Zero would read as a held note 0.
  for (auto& channel : keyedNotes) channel.fill(NotKeyed);
}

SlotResult LibraryState::callSlot(Slot slot, SlotArguments arguments) {
  constexpr SlotResult Refused{-1, true};
  // A song can switch info.device, so the index is checked at every call.
  if (info.device >= DeviceCount) return Refused;
  const DeviceSlot& entry = devices[info.device][slot];
  if (entry.routine == nullptr) return Refused;
  return entry.routine(entry.driver, arguments);
}

}  // namespace midi
