#pragma once
// ZOBRIK-MIDI's state: the info block between its marker texts, the library's flags, the song's
// window onto the image with the read position and the tracks, the device table and the timer. One
// instance per Library; the loader and the sequencer work on it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "midi/device_table.h"
#include "midi/midi_info.h"
#include "midi/song_context.h"
#include "midi/timer.h"
#include "midi/track_order.h"
#include "midi/track_table.h"

namespace platform {
class Machine;
}

namespace midi {

// Where the music's events that reach no device slot go. All may be empty.
struct EventHooks {
  // An AdLib sequencer-specific event: the data after the 00h 00h 3Fh identifier, to the event's
  // end.
  std::function<void(std::span<const uint8_t> data)> sequencerEvent;
  // MetaEventHook: a meta event the library does not handle; `dataOffset` is its first data byte
  // in the image window and `length` its length.
  std::function<void(uint16_t track, uint8_t type, uint32_t dataOffset, uint32_t length)> metaEvent;
  // SeqSpecificHook: a sequencer-specific event that is not for the AdLib driver.
  std::function<void(uint32_t dataOffset, uint32_t length)> seqSpecific;
};

inline constexpr std::array<char, 16> StartInfoMarker{'S', 'T', 'A', 'R', 'T', '_', 'M', 'I',
                                                      'D', 'I', '_', 'I', 'N', 'F', 'O', '>'};
inline constexpr std::array<char, 14> EndInfoMarker{'<', 'E', 'N', 'D', '_', 'M', 'I',
                                                    'D', 'I', '_', 'I', 'N', 'F', 'O'};

// The info block as it lies in the library's data, bracketed by its two marker texts.
#pragma pack(push, 1)
struct MarkedMidiInfo {
  std::array<char, 16> startMarker = StartInfoMarker;
  MidiInfo info{};
  std::array<char, 14> endMarker = EndInfoMarker;
};
#pragma pack(pop)

static_assert(offsetof(MarkedMidiInfo, info) == sizeof(StartInfoMarker));
static_assert(offsetof(MarkedMidiInfo, endMarker) == sizeof(StartInfoMarker) + sizeof(MidiInfo));
static_assert(sizeof(MarkedMidiInfo) == 16 + 256 + 14);

inline constexpr uint8_t NotKeyed = 0xFF;
inline constexpr uint32_t ScanToTheEnd = 0xFFFFFFFF;  // the skip target of the length scan

struct LibraryState {
  LibraryState(platform::Machine& machine, const MidiDeviceTable& deviceTable,
               EventHooks eventHooks);
  LibraryState(const LibraryState&) = delete;
  LibraryState& operator=(const LibraryState&) = delete;

  // Calls a slot of the current device's record; an empty slot is not called and answers as
  // refused.
  SlotResult callSlot(Slot slot, SlotArguments arguments);

  // The length scan: a skip to the end of the song, during which the device hears nothing.
  bool scanning() const { return skipping != 0 && skipTarget == ScanToTheEnd; }

  // Whether `count` bytes from `position` on lie inside the image window.
  bool inWindow(uint32_t position, uint32_t count) const {
    return position <= song.window.size() && count <= song.window.size() - position;
  }

  // The read position in the image window; the info block's eventSegment and eventOffset follow
  // it as the far address of the same byte.
  uint32_t position() const { return position_; }
  void moveTo(uint32_t position) {
    position_ = position;
    info.eventOffset = static_cast<uint16_t>(position);
    info.eventSegment = static_cast<uint16_t>(windowSegment + (position >> 16) * SegmentsPer64K);
  }
  // The read position becomes the current track's.
  void saveTrackPosition() { tracks.setPosition(info.currentTrack, position_); }

  // Whether a track's next event may be the song's next: track 0 always is (the song ends when it
  // is chosen after it has ended), another one until it ends.
  bool isCandidate(uint16_t track) const {
    return track == 0 || (track < info.trackCount && tracks.status(track) != TrackEnded);
  }
  // Gives the track order a track's new time and status.
  void reorder(uint16_t track) { trackOrder.update(track, tracks.time(track), isCandidate(track)); }

  platform::Machine& machine;
  MarkedMidiInfo marked;
  MidiInfo& info = marked.info;
  uint16_t isOpen = 0;
  uint16_t openedDevice = 0;  // each song starts on it, whatever a song switched to
  uint32_t skipTarget = 0;
  uint8_t skipping = 0;
  uint8_t paused = 0;
  // Per channel and MIDI note, the note the device was given at its note-on (the music's note and
  // the transposition of that moment), so that its note-off names the same note whatever the
  // transposition has become; NotKeyed when no note-on of it is outstanding.
  std::array<std::array<uint8_t, 128>, 16> keyedNotes;
  // cmfInstrumentOffset, cmfLastInstrument and the image window, as the driver sees them.
  SongContext song;
  uint16_t windowSegment = 0;  // the paragraph the image window starts at
  TrackTable tracks{marked.info};
  // The order of the tracks' next events, kept beside their times and statuses.
  TrackOrder trackOrder;
  MidiDeviceTable devices;
  EventHooks hooks;
  Timer timer;

 private:
  static constexpr uint32_t SegmentsPer64K = 0x1000;
  uint32_t position_ = 0;
};

}  // namespace midi
