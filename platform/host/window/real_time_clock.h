#pragma once
// The machine clock in real time, for the window host. The sound device's pulls move it (on the
// sound thread, or on a timer thread when there is no sound device), each pull to the end of the
// samples it asks for. Between two pulls the main program's polls and port reads move it on as
// time passes, so that a program waiting for the display's retrace or the card's timer sees them
// come. The main program never gets ahead of real time: when it would, it sleeps.
//
// The clock moves one timer expiry at a time with the interrupt flag held, and each IRQ 0 is
// taken when the flag is given back, so a handler runs at the exact count of its expiry, on
// whichever thread moved the clock there (or later, when the main program held the flag).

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
  // The main program sleeps once it is this far ahead of real time.
  static constexpr uint64_t SleepAheadClocks = 1193;  // 1 ms
  // And sleeps at most this long at once, so that a stalled device cannot stop it for long.
  static constexpr std::chrono::nanoseconds LongestSleep = std::chrono::milliseconds(4);

  // `pullClocks`: how far one pull of the device moves the clock; the main program may run that
  // far past the last pull before it waits for the next.
  RealTimeClock(Machine& machine, WallClock& wall, uint64_t pullClocks);

  // The device's side: moves the machine to `clocks` and notes that real time stands there now.
  void advanceFromDevice(uint64_t clocks);

  // The main program spent `clocks` on a poll or a port read. While it holds the interrupt flag
  // it moves the clock by what it spends and never sleeps.
  void spendFromMainProgram(uint64_t clocks);

  // How far the main program may move the clock now.
  uint64_t realTimeLimit() const;

 private:
  void advanceStepwise(uint64_t clocks);

  Machine& machine_;
  WallClock& wall_;
  const uint64_t pullClocks_;
  mutable std::mutex anchorLock_;
  uint64_t anchorClock_ = 0;               // the clock at the last pull
  std::chrono::nanoseconds anchorTime_{};  // and the real time of that pull
  uint64_t programClock_ = 0;  // the main program's own time; touched by the main thread only
};

}  // namespace platform::host
