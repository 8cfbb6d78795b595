#include "platform/host/window/real_time_clock.h"

#include <algorithm>
#include <thread>

#include "platform/machine.h"

namespace platform::host {

std::chrono::nanoseconds SteadyWallClock::now() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyWallClock::sleepFor(std::chrono::nanoseconds duration) {
  std::this_thread::sleep_for(duration);
}

namespace {

uint64_t clocksIn(std::chrono::nanoseconds duration) {
  if (duration.count() <= 0) return 0;
  return static_cast<uint64_t>(duration.count()) * PitClockHz / 1'000'000'000;
}

std::chrono::nanoseconds durationOf(uint64_t clocks) {
  // Beyond an hour the product would overflow; no sleep is ever that long.
  clocks = std::min<uint64_t>(clocks, 3600 * PitClockHz);
  return std::chrono::nanoseconds(static_cast<int64_t>(clocks * 1'000'000'000 / PitClockHz));
}

}  // namespace

RealTimeClock::RealTimeClock(Machine& machine, WallClock& wall, uint64_t pullClocks)
    : machine_(machine), wall_(wall), pullClocks_(pullClocks) {
  anchorClock_ = machine_.clock().now();
  anchorTime_ = wall_.now();
  programClock_ = anchorClock_;
}

void RealTimeClock::advanceStepwise(uint64_t clocks) {
  while (machine_.clock().now() < clocks) {
    // The flag is given back after every step, so the IRQ 0 of that step is taken at its count.
    InterruptsDisabled cli(machine_.cpu());
    machine_.advanceTo(std::min(machine_.pit().nextExpiry(), clocks));
  }
}

void RealTimeClock::advanceFromDevice(uint64_t clocks) {
  advanceStepwise(clocks);
  const std::lock_guard lock(anchorLock_);
  anchorClock_ = std::max(clocks, anchorClock_);
  anchorTime_ = wall_.now();
}

uint64_t RealTimeClock::realTimeLimit() const {
  const std::lock_guard lock(anchorLock_);
  return anchorClock_ + std::min(clocksIn(wall_.now() - anchorTime_), pullClocks_);
}

void RealTimeClock::spendFromMainProgram(uint64_t clocks) {
  programClock_ = std::max(programClock_, machine_.clock().now()) + clocks;
  if (machine_.cpu().heldByThisThread()) {
    // With interrupts disabled the device cannot move the clock, and a sleep would only hold it
    // up: the program's own time moves it, as on the PC, and real time catches up afterwards.
    machine_.advanceTo(programClock_);
    return;
  }
  uint64_t limit = realTimeLimit();
  if (programClock_ > limit + SleepAheadClocks) {
    wall_.sleepFor(std::min(durationOf(programClock_ - limit), LongestSleep));
    limit = realTimeLimit();
    // Time the program could not spend while the device stood still is forgotten.
    programClock_ = std::min(programClock_, limit + SleepAheadClocks);
  }
  const uint64_t to = std::min(programClock_, limit);
  if (to > machine_.clock().now()) advanceStepwise(to);
}

}  // namespace platform::host
