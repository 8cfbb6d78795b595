#pragma once
// --fade for a run that Alt-X ends: the key (pressed in the window, a key script's step, a stop
// signal, a closed window) waits while the sound fades out over the fade's length from the moment
// it came, and reaches the program once the sound is silent, so the program's own shut-down
// passes in silence and a render's file ends where the fade does. Such an end is not known ahead,
// so its fade comes after the key; --end's and the time guard's come before their ends (see
// RenderSession::fadeBefore). Esc, which ends a song and not the run, never waits.
//
// Use: one per run, asked by the host before it hands the program an Alt-X of its own making.

#include <cstdint>
#include <optional>

#include "platform/output/sound_pipeline.h"

namespace platform::host {

class QuitFade {
 public:
  // `seconds` 0: Alt-X goes at once.
  explicit QuitFade(double seconds) : seconds_(seconds) {}

  // The sound the fade lowers. Without one Alt-X still waits as long, so that a run's register log
  // is the same with sound and without.
  void attach(SoundPipeline* sound) { sound_ = sound; }

  // An Alt-X came at the clock `now`. The first starts the fade; another while it runs ends the
  // wait, for a user who wants out at once.
  void request(uint64_t now);
  bool requested() const { return dueClock_.has_value(); }
  // Whether the Alt-X asked for may reach the program at `now`.
  bool due(uint64_t now) const { return dueClock_ && now >= *dueClock_; }
  // The clock from which it may, once asked for.
  std::optional<uint64_t> dueClock() const { return dueClock_; }

 private:
  double seconds_;
  SoundPipeline* sound_ = nullptr;
  std::optional<uint64_t> dueClock_;
};

}  // namespace platform::host
