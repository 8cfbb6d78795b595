#pragma once
// ZOBRIK-ADLIB: the FM driver behind devices 0 and 1. One Driver per program.
//
// (Until the driver is built, both devices' Open refuses as a card that is not found would.)

#include <cstdint>
#include <span>

#include "midi/device_table.h"
#include "midi/song_context.h"

namespace platform {
class Machine;
}

namespace adlib {

class Driver {
 public:
  explicit Driver(platform::Machine& machine);

  // ZOBRIK-MIDI tells the driver where its song state lives.
  void connect(const midi::SongContext* song) { song_ = song; }

  // The device records of the device table: device 0 melodic, device 1 percussive.
  midi::MidiDevice melodicDevice();
  midi::MidiDevice percussiveDevice();

  int16_t AdlibSetTotalLevel(uint16_t voice, uint16_t values);
  // A sequencer-specific event for the AdLib card; `data` starts after the 00h 00h 3Fh identifier.
  void AdlibSequencerEvent(std::span<const uint8_t> data);

 private:
  platform::Machine& machine_;
  const midi::SongContext* song_ = nullptr;
};

}  // namespace adlib
