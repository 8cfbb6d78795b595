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
  const auto nanoseconds = static_cast<uint64_t>(duration.count());
  // Split so that the product cannot overflow however long the run.
  return nanoseconds / 1'000'000'000 * PitClockHz +
         nanoseconds % 1'000'000'000 * PitClockHz / 1'000'000'000;
}

std::chrono::nanoseconds durationOf(uint64_t clocks) {
  // Beyond an hour the product would overflow; no sleep is ever that long.
  clocks = std::min<uint64_t>(clocks, 3600 * PitClockHz);
  return std::chrono::nanoseconds(static_cast<int64_t>(clocks * 1'000'000'000 / PitClockHz));
}

}  // namespace

RealTimeClock::RealTimeClock(Machine& machine, WallClock& wall, uint64_t leadClocks)
    : machine_(machine), wall_(wall), leadClocks_(leadClocks) {
  programClock_ = anchorClock_ = machine_.clock().now();
  anchorTime_ = wall_.now();
}

void RealTimeClock::followDevice(uint64_t pullClocks) {
  const std::lock_guard lock(anchorLock_);
  pullClocks_ = pullClocks;
  anchorTime_ = wall_.now();
}

void RealTimeClock::deviceTook(uint64_t clocks) {
  const std::lock_guard lock(anchorLock_);
  anchorClock_ = std::max(anchorClock_, clocks);
  anchorTime_ = wall_.now();
}

void RealTimeClock::holdDevice(uint64_t aheadClocks) {
  const std::lock_guard lock(anchorLock_);
  // Real time runs on from where it stands, with the wall clock alone.
  const std::chrono::nanoseconds now = wall_.now();
  anchorClock_ += std::min(clocksIn(now - anchorTime_), pullClocks_);
  anchorTime_ = now;
  aheadClocks_ = std::max<uint64_t>(aheadClocks, 1);
}

void RealTimeClock::releaseDevice(uint64_t clocks) {
  const std::lock_guard lock(anchorLock_);
  anchorClock_ = clocks;
  anchorTime_ = wall_.now();
  aheadClocks_ = 0;
}

uint64_t RealTimeClock::limit() const {
  const std::lock_guard lock(anchorLock_);
  uint64_t sinceAnchor = clocksIn(wall_.now() - anchorTime_);
  if (pullClocks_ != 0 && aheadClocks_ == 0) sinceAnchor = std::min(sinceAnchor, pullClocks_);
  return anchorClock_ + sinceAnchor + leadClocks_;
}

void RealTimeClock::catchUp(uint64_t aheadClocks) {
  const uint64_t to = limit() + aheadClocks;
  if (to > machine_.clock().now()) machine_.advanceTo(to);
}

void RealTimeClock::spendFromMainProgram(uint64_t clocks) {
  if (machine_.cpu().held()) {
    // An interrupt could not be taken now anyway, and a sleep would only hold the program up: its
    // own time moves the clock, and real time catches up afterwards.
    programClock_ = std::max(programClock_, machine_.clock().now()) + clocks;
    machine_.advanceTo(programClock_);
    return;
  }
  if (deviceHeld()) {
    // Nothing is heard: past real time plus the lead the program's own time moves the clock, up
    // to the run-ahead; a program that polls faster sleeps there.
    const uint64_t now = machine_.clock().now();
    programClock_ = std::max({programClock_, now, limit()}) + clocks;
    const uint64_t furthest = limit() + aheadClocks_;
    if (programClock_ > furthest + SleepAheadClocks) {
      wall_.sleepFor(std::min(durationOf(programClock_ - furthest), LongestSleep));
      programClock_ = std::min(programClock_, limit() + aheadClocks_ + SleepAheadClocks);
    }
    if (programClock_ > now) machine_.advanceTo(programClock_);
    return;
  }
  uint64_t to = limit();
  programClock_ = std::max(programClock_, to) + clocks;
  if (programClock_ > to + SleepAheadClocks) {
    wall_.sleepFor(std::min(durationOf(programClock_ - to), LongestSleep));
    to = limit();
    // Time the program could not spend while real time stood still is forgotten.
    programClock_ = std::min(programClock_, to + SleepAheadClocks);
  }
  if (to > machine_.clock().now()) machine_.advanceTo(to);
}

}  // namespace platform::host
