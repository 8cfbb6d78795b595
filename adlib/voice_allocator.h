#pragma once
// The choice of a voice for a note when the card's voices are shared by all channels: which voice a
// note-on takes, and which note loses its voice when every voice sounds. It only chooses; the
// shared-voice devices (shared_voices.h) key the voices.
//
// A voice in its release is taken first: one whose key is up, or whose envelope does not hold and
// has passed its attack and decay, so that it falls at its release rate with the key still down
// (a struck drum, a piano note without its note-off), as the card plays it. Of those, one that
// last played the same instrument and has fallen silent, else the quietest.
// When none is in its release a note is stolen: one held only by the sustain pedal (its key is
// already up), the oldest first; else the oldest note of the channel that holds the most voices.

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
  // With the key down: how long its envelope takes to pass its attack and its decay to the
  // sustain level and so start falling at its release rate, and then to fall silent; both never
  // for an envelope that holds its sustain level.
  uint64_t strikeClocks = 0;
  uint64_t fadeClocks = 0;
  std::optional<InstrumentRecord> instrument;  // what its operators hold, if known

  bool sounding() const { return keyDown || sustained; }
  // Its envelope falls at the release rate: its key is up, or the envelope does not hold and its
  // attack and decay have passed.
  bool releasing(uint64_t now) const {
    return !sounding() || (strikeClocks != ReleasesForever && now - startedAt >= strikeClocks);
  }
  // The machine clock at which it falls silent, when it does.
  uint64_t silentAt() const {
    if (sounding()) return fadeClocks == ReleasesForever ? ReleasesForever : startedAt + fadeClocks;
    return releaseClocks == ReleasesForever ? ReleasesForever : releasedAt + releaseClocks;
  }
  bool silent(uint64_t now) const { return silentAt() <= now; }
  // How loud it still is while it falls at its release rate: the time left to silence over the
  // time the rate takes for the whole 96 dB, 0 when silent (the level falls evenly in decibels).
  double levelLeft(uint64_t now) const {
    const uint64_t end = silentAt();
    if (end <= now) return 0;
    if (end == ReleasesForever || releaseClocks == ReleasesForever) return 1;
    if (releaseClocks == 0) return 0;
    return static_cast<double>(end - now) / static_cast<double>(releaseClocks);
  }
};

struct VoiceChoice {
  size_t voice;
  // The voice's note was cut short: its key was down or the pedal held it, and its envelope held
  // its sustain level or had not passed its attack and decay.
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

// Machine clocks that an attack rate takes from silence to full level: each step of the rate halves
// the time, rate 15 is at once and rate 0 never rises.
inline constexpr std::array<uint64_t, 16> AttackClocksOfRate = [] {
  std::array<uint64_t, 16> clocks{};
  clocks[0] = ReleasesForever;
  // Rate 1 takes about 2.83 seconds.
  constexpr uint64_t slowest = 2'826ull * 1'193'182ull / 1000ull;
  for (size_t rate = 1; rate < clocks.size() - 1; ++rate) clocks[rate] = slowest >> (rate - 1);
  clocks[15] = 0;
  return clocks;
}();

}  // namespace adlib
