#pragma once
// A song played the way the player plays it, without the player: the image in machine memory,
// the device opened with the General MIDI map, MidiPlay, then the clock run until the song stops.

#include <cstdint>
#include <string>
#include <vector>

#include "midi/midi_info.h"
#include "platform/hardware/opl_write_listener.h"

namespace test_support {

// The bytes of a file of the shared corpus, e.g. "mid/GRABBAG.MID".
std::vector<uint8_t> corpusFile(const std::string& name);

struct PlayedSong {
  std::vector<uint8_t> image;
  std::vector<platform::OplWrite> writes;  // the card's register log of the whole run
  midi::MidiInfo info{};                   // the info block once the song stopped
  int16_t openStatus = -1;                 // MidiOpen's answer
  uint32_t patchTable = 0;                 // MidiDeviceControl's answer for the General MIDI map
  int16_t playStatus = -1;                 // MidiPlay's answer when it started the song
  uint64_t playClocks = 0;                 // machine time from MidiPlay to the stopping interrupt
  bool stopped = false;                    // false when it had not ended after ten minutes
  uint32_t notesCutShort = 0;              // the driver's count of notes whose voice was taken
  // How long the notes ring once released, as the player waits; 0 on a device that does not ring.
  uint32_t ringMilliseconds = 0;
};

PlayedSong playOnMachine(std::vector<uint8_t> image, uint16_t device, uint16_t percussionChannel);

}  // namespace test_support
