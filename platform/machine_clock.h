#pragma once
// The machine's time: a count of 8253 input clocks (1,193,182 per second) since power-on. The
// timer, the BIOS tick count, the display's retrace and the sound card's timers all derive from it.

#include <cstdint>

namespace platform {

inline constexpr uint64_t PitClockHz = 1'193'182;

constexpr uint64_t clocksFromMicroseconds(uint64_t us) {
  return us * PitClockHz / 1'000'000;
}
constexpr uint64_t clocksFromSeconds(double seconds) {
  return static_cast<uint64_t>(seconds * static_cast<double>(PitClockHz));
}
constexpr double secondsFromClocks(uint64_t clocks) {
  return static_cast<double>(clocks) / static_cast<double>(PitClockHz);
}

class MachineClock {
 public:
  uint64_t now() const { return now_; }
  // Only the machine moves the clock, and only forward.
  void set(uint64_t clocks) { now_ = clocks; }

 private:
  uint64_t now_ = 0;
};

}  // namespace platform
