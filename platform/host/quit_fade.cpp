/*
 * The first request fixes a due clock, and later ones can only bring it forward.
 */
#include "platform/host/quit_fade.h"

#include <algorithm>
#include <cmath>

#include "platform/machine_clock.h"

namespace platform::host {

void QuitFade::request(uint64_t now) {
  if (dueClock_) {
    // With 5000 due, a request at 3000 makes it 3000, while one at 6000 changes nothing.
    dueClock_ = std::min(*dueClock_, now);
    return;
  }
  if (seconds_ <= 0) {
    dueClock_ = now;
  } else if (sound_ != nullptr) {
    const SampleClock& timing = sound_->renderer().timing();
    const uint64_t start = timing.sampleAt(now);
    sound_->fadeOut(start, start + static_cast<uint64_t>(std::llround(seconds_ * timing.rate())));
    // A fade set before (--end's, the guard's) may reach silence sooner.
    dueClock_ = std::max(now, timing.firstClockOf(sound_->silentFrom()));
  } else {
    dueClock_ = now + clocksFromSeconds(seconds_);
  }
}

}  // namespace platform::host
