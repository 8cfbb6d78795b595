#pragma once
// The clicks that --mute and --solo make for the user: the program's own left click on a
// channel's number mutes it and its right click solos it, so the run is muted exactly as a user's
// clicks would mute it.

#include <cstdint>
#include <vector>

namespace player {

// A click of the program's mouse, in its pixel coordinates, with the buttons held.
struct ChannelClick {
  int x;
  int y;
  uint16_t buttons;
};

// The clicks for channels `muted` and `soloed` (0 to 15), in the order they are made. The program
// solos one channel at a time, so several soloed channels are heard alone by muting every other.
std::vector<ChannelClick> muteAndSoloClicks(const std::vector<int>& muted,
                                            const std::vector<int>& soloed);

}  // namespace player
