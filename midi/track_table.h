#pragma once
// Every track's read position, next event time and running status. The first InfoBlockTracks
// tracks keep their time and status in the info block, where the player and the driver find them,
// and the low 16 bits of their position in its trackOffset; the tracks after them and every
// track's whole position (an image may be longer than 64 KB) live here. Room is made when a song
// is loaded, so the sequencer's step never allocates.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "midi/midi_info.h"

namespace midi {

class TrackTable {
 public:
  explicit TrackTable(MidiInfo& info) : info_(info) {}

  // Room for `trackCount` tracks (at least one: a song without tracks still reads track 0), each
  // at position 0, time 0 and status 0.
  void reset(uint16_t trackCount);

  uint32_t position(uint16_t track) const { return positions_[track]; }
  void setPosition(uint16_t track, uint32_t position) {
    positions_[track] = position;
    if (track < InfoBlockTracks) info_.trackOffset[track] = static_cast<uint16_t>(position);
  }
  uint32_t time(uint16_t track) const {
    return track < InfoBlockTracks ? info_.trackTime[track] : times_[track - InfoBlockTracks];
  }
  void setTime(uint16_t track, uint32_t time) {
    if (track < InfoBlockTracks) {
      info_.trackTime[track] = time;
    } else {
      times_[track - InfoBlockTracks] = time;
    }
  }
  uint8_t status(uint16_t track) const {
    return track < InfoBlockTracks ? info_.trackStatus[track] : statuses_[track - InfoBlockTracks];
  }
  void setStatus(uint16_t track, uint8_t status) {
    if (track < InfoBlockTracks) {
      info_.trackStatus[track] = status;
    } else {
      statuses_[track - InfoBlockTracks] = status;
    }
  }

 private:
  MidiInfo& info_;
  std::vector<uint32_t> positions_ = std::vector<uint32_t>(1);
  std::vector<uint32_t> times_;    // tracks InfoBlockTracks and on
  std::vector<uint8_t> statuses_;  // tracks InfoBlockTracks and on
};

}  // namespace midi
