#pragma once
// The machine clock in real time, for the window host. Real time is where the sound device stands:
// the sound it has taken from the queue, and the time since it last took some (at most one pull's
// worth, so that a stalled device holds the machine back); without a device, the wall clock alone.
//
// Only the main thread moves the machine. It keeps the clock a lead ahead of real time, so that
// the samples the device asks for are made before it asks (the renderer makes its blocks only once
// the clock has passed them). Every poll and port read of the main program moves the clock there,
// and IRQ 0 is taken on the way at the exact count of each expiry; a program that polls faster than
// real time passes sleeps a little, and one that holds the interrupt flag moves the clock by its
// own time, as on the PC, without sleeping.
//
// While the device is held (it plays nothing but silence), real time runs on with the wall clock
// from where the device stood, and the clock may run further ahead: beyond the lead the main
// program's own time moves it, as in a headless run, up to the run-ahead the hold was given.

#include <chrono>
#include <cstdint>
#include <mutex>

namespace platform {
class Machine;
}

namespace platform::host {

// Where the clock reads real time and sleeps; tests give their own.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual std::chrono::nanoseconds now() const = 0;
  virtual void sleepFor(std::chrono::nanoseconds duration) = 0;
};

class SteadyWallClock final : public WallClock {
 public:
  std::chrono::nanoseconds now() const override;
  void sleepFor(std::chrono::nanoseconds duration) override;
};

class RealTimeClock {
 public:
  // The main program sleeps once its own time is this far ahead of the clock's limit.
  static constexpr uint64_t SleepAheadClocks = 1193;  // 1 ms
  // And sleeps at most this long at once, so that the clock never stands still for long.
  static constexpr std::chrono::nanoseconds LongestSleep = std::chrono::milliseconds(4);

  // Real time starts at the machine's clock now; the machine runs `leadClocks` ahead of it.
  RealTimeClock(Machine& machine, WallClock& wall, uint64_t leadClocks);

  // From now on real time follows the device, whose pulls take `pullClocks` of sound each.
  void followDevice(uint64_t pullClocks);
  // The device's side, on its own thread: it has taken the sound up to the machine clock `clocks`.
  // While the device is held the main thread says so, for the silence it skips.
  void deviceTook(uint64_t clocks);
  // The device no longer pulls; the clock may run `aheadClocks` further ahead than the lead.
  void holdDevice(uint64_t aheadClocks);
  // The device pulls again, from the machine clock `clocks` on.
  void releaseDevice(uint64_t clocks);
  bool deviceHeld() const { return aheadClocks_ != 0; }

  // The main program spent `clocks` on a poll or a port read.
  void spendFromMainProgram(uint64_t clocks);
  // Moves the clock to its limit, and `aheadClocks` beyond it before the main thread waits that
  // long: the device then finds its samples made until the main thread is back.
  void catchUp(uint64_t aheadClocks = 0);

  // Where the clock may go now: real time plus the lead.
  uint64_t limit() const;
  uint64_t realTime() const { return limit() - leadClocks_; }
  uint64_t leadClocks() const { return leadClocks_; }

 private:
  Machine& machine_;
  WallClock& wall_;
  const uint64_t leadClocks_;
  uint64_t programClock_ = 0;  // the main program's own time, never behind the limit
  // Where real time stood at the last look of the device (or at the start), and when that was.
  // The device's thread sets it, so it has a lock of its own.
  mutable std::mutex anchorLock_;
  uint64_t anchorClock_ = 0;
  std::chrono::nanoseconds anchorTime_{};
  uint64_t pullClocks_ = 0;   // 0: no device, real time is the wall clock's
  uint64_t aheadClocks_ = 0;  // while the device is held, how far past the limit the clock may go
};

}  // namespace platform::host
