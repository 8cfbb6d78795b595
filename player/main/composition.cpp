/*
 * Joins driver and library in both directions: the library gets the driver's devices and event
 * handler, the driver the library's song.
 */
#include "player/main/composition.h"

#include "platform/machine.h"

namespace player {

midi::MidiDeviceTable AdlibDevices(adlib::Driver& driver) {
  return {driver.melodicDevice(), driver.percussiveDevice(), driver.sharedMelodicDevice(),
          driver.sharedPercussiveDevice()};
}

midi::EventHooks AdlibHooks(adlib::Driver& driver) {
  midi::EventHooks hooks;
  // The driver is captured by reference, so it must outlive these hooks.
  hooks.sequencerEvent = [&driver](std::span<const uint8_t> data) {
    driver.AdlibSequencerEvent(data);
  };
  return hooks;
}

SoundLibraries::SoundLibraries(platform::Machine& machine)
    : adlib(machine), midi(machine, AdlibDevices(adlib), AdlibHooks(adlib)) {
  adlib.connect(&midi.state().song);
}

}  // namespace player
