#pragma once
// The program's composition: the one place that joins ZOBRIK-MIDI to the AdLib driver. The
// driver's two devices fill the library's device table, its sequencer-event handler is the
// library's one hook, and the driver is told where the library keeps the song. The program, the
// tests and the benchmarks that play music on the card all build their libraries here.

#include "adlib/adlib.h"
#include "midi/midi.h"

namespace platform {
class Machine;
}

namespace player {

// Device 0 melodic, device 1 percussive.
midi::MidiDeviceTable AdlibDevices(adlib::Driver& driver);
// The AdLib sequencer-specific events go to the driver; the other hooks stay empty.
midi::EventHooks AdlibHooks(adlib::Driver& driver);

// ZOBRIK-ADLIB and ZOBRIK-MIDI on one machine, joined.
struct SoundLibraries {
  explicit SoundLibraries(platform::Machine& machine);
  SoundLibraries(const SoundLibraries&) = delete;
  SoundLibraries& operator=(const SoundLibraries&) = delete;

  adlib::Driver adlib;
  midi::Library midi;
};

}  // namespace player
