#pragma once
// What the player knows of each device of ZOBRIK-MIDI's table: the name its device box shows,
// the channels an initial volume boost raises, how the name list labels the channels, and how a
// song's end sounds. Devices 0 and 1 give each channel a voice of its own; devices 2 and 3 share
// the card's voices among all sixteen channels, so every channel is boosted and named by its
// instrument there.

#include <array>
#include <cstdint>
#include <string_view>

#include "midi/device_table.h"

namespace player {

struct DeviceFacts {
  // Seven characters at most: the device box holds no more in the segment font.
  std::string_view panelName;
  // A /V boost raises channels 0 to this one: the channels whose notes play melodic voices.
  uint16_t lastBoostedChannel;
  // Channels 6 to 10 are the rhythm instruments, and the name list says which is which.
  bool rhythmChannels;
  // The percussion channel's notes play drums, so its row keeps its label whatever program the
  // channel is given.
  bool drumsOnPercussionChannel;
  // A song that plays to its end rings on until its last notes' release has died away before the
  // card is silenced; without it the card is silenced as soon as the song ends.
  bool ringsOut;
};

inline constexpr std::array<DeviceFacts, midi::DeviceCount> Devices{{
    {"ADLIB/M", 8, false, false, false},
    {"ADLIB/P", 5, true, false, false},
    {"ADLGM/M", 15, false, true, true},
    {"ADLGM/P", 15, false, true, true},
}};

// The facts of `device`, or nullptr for a number the table has no record for.
constexpr const DeviceFacts* FactsOf(int device) {
  return device >= 0 && device < static_cast<int>(Devices.size())
             ? &Devices[static_cast<size_t>(device)]
             : nullptr;
}

}  // namespace player
