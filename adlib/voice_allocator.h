#pragma once
// The choice of a voice for a note when the card's voices are shared by all channels: which voice a
// note-on takes, and which note loses its voice when every voice sounds. It only chooses; the
// shared-voice devices (shared_voices.h) key the voices.
//
// A free voice (neither keyed nor held by the sustain pedal) is taken first: one that last played
// the same instrument and has finished its release, else the one released longest ago. Then a
// voice whose note still holds its key but has died away (an envelope that does not hold, decayed
// to silence: a drum without its note-off), the oldest first. When none is free a note is stolen:
// one held only by the sustain pedal (its key is already up), the oldest first; else the oldest
// note of the channel that holds the most voices.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "adlib/adlib.h"

namespace adlib {

inline constexpr uint8_t NoChannel = 0xFF;
inline constexpr uint64_t ReleasesForever = UINT64_MAX;

// What one shared voice is doing, as far as the choice needs it.
struct VoiceUse {
  uint8_t channel = NoChannel;  // the channel of its last note
  uint8_t note = 0;             // that note, as it was keyed
  bool keyDown = false;         // its note is held
  bool sustained = false;       // its key is up and the sustain pedal holds it
  uint32_t startOrder = 0;      // note-ons counted when its note started: smaller is older
  uint32_t releaseOrder = 0;    // releases counted when it was released: smaller is longer ago
  uint64_t releasedAt = 0;      // machine clock of its release
  uint64_t releaseClocks = 0;   // how long its release takes to fall silent
  uint64_t startedAt = 0;       // machine clock of its note-on
  uint64_t fadeClocks = 0;      // how long its note takes to die away with the key down
  std::optional<InstrumentRecord> instrument;  // what its operators hold, if known

  bool sounding() const { return keyDown || sustained; }
  bool pastRelease(uint64_t now) const {
    return !sounding() && releaseClocks != ReleasesForever && now - releasedAt >= releaseClocks;
  }
  bool diedAway(uint64_t now) const {
    return sounding() && fadeClocks != ReleasesForever && now - startedAt >= fadeClocks;
  }
};

struct VoiceChoice {
  size_t voice;
  // The voice's note was cut short: its key was down or the pedal held it, and it was still heard.
  bool stolen;
};

// The voice that a note-on of `instrument` takes; `voices` is not empty.
VoiceChoice chooseVoice(std::span<const VoiceUse> voices, const InstrumentRecord& instrument,
                        uint64_t now);

// The voice that sounds `note` of `channel` (keyed or held by the pedal), if any.
std::optional<size_t> soundingVoice(std::span<const VoiceUse> voices, uint8_t channel,
                                    uint8_t note);

// Machine clocks that a decay or release rate takes from full level to silence (96 dB): each step
// of the rate halves the time, rate 0 never ends.
inline constexpr std::array<uint64_t, 16> ReleaseClocksOfRate = [] {
  std::array<uint64_t, 16> clocks{};
  clocks[0] = ReleasesForever;
  // Rate 1 takes about 39.3 seconds.
  constexpr uint64_t slowest = 39'280ull * 1'193'182ull / 1000ull;
  for (size_t rate = 1; rate < clocks.size(); ++rate) clocks[rate] = slowest >> (rate - 1);
  return clocks;
}();

}  // namespace adlib
