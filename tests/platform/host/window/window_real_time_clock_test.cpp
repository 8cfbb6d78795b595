// The window host's real-time clock: the main program's polls move the machine clock to real time
// plus the lead, every IRQ 0 at its exact count; real time follows the sound device's takes when
// there is one; a program that polls faster than real time sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/firmware/dos.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/hardware/pic.h"
#include "platform/host/window/real_time_clock.h"
#include "platform/machine.h"

namespace platform::host {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Time stands still here except through pass and sleepFor, so limits can be checked to the exact
// clock. Sleeping returns at once but moves the time on, which lets a program that waits for real
// time make progress.
class FakeWall final : public WallClock {
 public:
  nanoseconds now() const override { return now_; }
  void sleepFor(nanoseconds duration) override {
    slept.push_back(duration);
    now_ += duration;
  }
  void pass(nanoseconds duration) { now_ += duration; }
  std::vector<nanoseconds> slept;

 private:
  // Starts away from zero, so the clock under test has to measure from its own beginning and not
  // take the wall's reading as elapsed time.
  nanoseconds now_{milliseconds(1000)};
};

constexpr uint64_t Period = 0x10000;   // the timer's power-on rate
constexpr uint64_t PullClocks = 6000;  // about 5 ms
constexpr uint64_t Lead = 12'000;      // about 10 ms

// The clock is built with the machine and the wall, so both are declared before it.
struct ClockFixture {
  Machine machine;
  FakeWall wall;
  RealTimeClock clock{machine, wall, Lead};
  std::vector<uint64_t> interruptsAt;

  ClockFixture() {
    // Notes the machine time of each IRQ 0 and then sends the end of interrupt, without which the
    // controller would hold back the next one.
    const FarPtr handler =
        machine.interrupts().defineRoutine(CodeArea::Program, [this](Registers&) {
          interruptsAt.push_back(machine.clock().now());
          machine.out8(pic_port::Command, pic_port::EndOfInterrupt);
        });
    // Vector 8 is where IRQ 0 arrives on a PC.
    machine.dos().setVector(8, handler);
  }
};

TEST(WindowRealTimeClock, PollsMoveTheClockToRealTimePlusTheLead) {
  ClockFixture f;
  f.clock.spendFromMainProgram(60);
  EXPECT_EQ(f.machine.clock().now(), Lead) << "the lead at once";
  f.wall.pass(milliseconds(150));  // 178,977 clocks
  f.clock.spendFromMainProgram(60);
  EXPECT_EQ(f.machine.clock().now(), 178'977 + Lead);
  // The clock ends at 190,977. That passes 65,536 and 131,072 but not the third period at 196,608.
  EXPECT_EQ(f.interruptsAt, (std::vector<uint64_t>{Period, 2 * Period})) << "each at its count";
  EXPECT_TRUE(f.wall.slept.empty());
}

TEST(WindowRealTimeClock, AProgramPollingFasterThanRealTimeSleeps) {
  ClockFixture f;
  // These polls claim 60,000 clocks, about 50 ms, while the wall moves by nothing but the sleeps
  // they cause.
  for (int poll = 0; poll < 1000; ++poll) f.clock.spendFromMainProgram(60);
  ASSERT_FALSE(f.wall.slept.empty());
  for (const nanoseconds slept : f.wall.slept) {
    EXPECT_GE(slept, milliseconds(1));
    EXPECT_LE(slept, RealTimeClock::LongestSleep);
  }
  EXPECT_EQ(f.machine.clock().now(), f.clock.limit()) << "the clock moved as real time passed";
  EXPECT_LT(f.wall.now() - milliseconds(1000), milliseconds(60))
      << "and the program about as fast: 60,000 clocks of polls in 50 ms";
}

TEST(WindowRealTimeClock, WithADeviceRealTimeIsWhatItTookAndAtMostOnePullMore) {
  ClockFixture f;
  f.clock.followDevice(PullClocks);
  f.clock.deviceTook(PullClocks);
  f.wall.pass(milliseconds(2));  // 2,386 clocks
  // The last take counts in full and the wall time since then is added: 6,000 + 2,386 + 12,000 =
  // 20,386.
  EXPECT_EQ(f.clock.limit(), PullClocks + 2'386 + Lead);
  f.wall.pass(milliseconds(500));
  EXPECT_EQ(f.clock.limit(), 2 * PullClocks + Lead) << "a stalled device holds the clock back";
  for (int poll = 0; poll < 1000; ++poll) f.clock.spendFromMainProgram(60);
  EXPECT_EQ(f.machine.clock().now(), 2 * PullClocks + Lead);
  // The argument is the total taken so far, not an addition. The limit becomes 18,000 + 12,000,
  // and the half second of stall adds nothing to it.
  f.clock.deviceTook(3 * PullClocks);
  f.clock.spendFromMainProgram(60);
  EXPECT_EQ(f.machine.clock().now(), 3 * PullClocks + Lead) << "the stall's debt is not paid";
}

TEST(WindowRealTimeClock, WhileTheDeviceIsHeldRealTimeIsTheWallsAndTheProgramRunsAhead) {
  ClockFixture f;
  constexpr uint64_t Ahead = 60'000;
  f.clock.followDevice(PullClocks);
  f.clock.deviceTook(PullClocks);
  f.wall.pass(milliseconds(2));  // 2,386 clocks
  f.clock.holdDevice(Ahead);
  EXPECT_EQ(f.clock.limit(), PullClocks + 2'386 + Lead) << "real time runs on from where it stood";
  f.wall.pass(milliseconds(500));  // 596,591 clocks
  EXPECT_EQ(f.clock.limit(), PullClocks + 2'386 + 596'591 + Lead) << "with the wall clock alone";
  // 300,000 clocks of polls are far more than the run-ahead allows, so the program is sure to
  // reach the point where it has to sleep.
  for (int poll = 0; poll < 5000; ++poll) f.clock.spendFromMainProgram(60);
  EXPECT_GT(f.machine.clock().now(), f.clock.limit()) << "the program's own time moves it on";
  // The last 60 is for one poll, which may carry the clock past the point where sleeping starts.
  EXPECT_LE(f.machine.clock().now(), f.clock.limit() + Ahead + RealTimeClock::SleepAheadClocks + 60)
      << "as far as the run-ahead";
  ASSERT_FALSE(f.wall.slept.empty()) << "and there it sleeps";
  for (const nanoseconds slept : f.wall.slept) EXPECT_LE(slept, RealTimeClock::LongestSleep);

  // Real time is the limit without the lead. The device resumes 10,000 clocks beyond it, and from
  // there the rule of at most one pull more applies again.
  const uint64_t from = f.clock.limit() - Lead + 10'000;
  f.clock.releaseDevice(from);
  EXPECT_EQ(f.clock.limit(), from + Lead);
  f.wall.pass(milliseconds(500));
  EXPECT_EQ(f.clock.limit(), from + PullClocks + Lead) << "the device is followed again";
}

TEST(WindowRealTimeClock, AnInterruptWaitsWhileTheMainProgramHoldsTheFlag) {
  ClockFixture f;
  // Stops the wall so that, with the lead added, the clock stands about 100 clocks short of the
  // first interrupt.
  f.wall.pass(nanoseconds(static_cast<int64_t>(secondsFromClocks(Period - 100 - Lead) * 1e9)));
  f.clock.catchUp();
  ASSERT_LT(f.machine.clock().now(), Period);
  {
    InterruptsDisabled cli(f.machine.cpu());
    // 300 reads of one clock each carry the time about 200 clocks past the interrupt's count while
    // the flag is still held.
    for (uint64_t read = 0; read < 300; ++read) f.clock.spendFromMainProgram(1);
    EXPECT_TRUE(f.interruptsAt.empty());
    EXPECT_GE(f.machine.clock().now(), Period) << "the program's own time moves the clock";
  }
  EXPECT_TRUE(f.wall.slept.empty()) << "and it never sleeps meanwhile";
  ASSERT_EQ(f.interruptsAt.size(), 1u);
  EXPECT_GE(f.interruptsAt[0], Period) << "taken when the flag is given back";
}

TEST(WindowRealTimeClock, TheDevicesThreadSharesOnlyWhereRealTimeStands) {
  ClockFixture f;
  SteadyWallClock steady;
  // A second clock on the fixture's machine, run by a real wall clock. The fixture's handler still
  // records the interrupts.
  RealTimeClock clock(f.machine, steady, Lead);
  clock.followDevice(PullClocks);
  std::atomic<bool> done = false;
  std::thread device([&] {
    for (uint64_t pull = 1; pull <= 40; ++pull) {
      clock.deviceTook(pull * PullClocks);
      std::this_thread::sleep_for(milliseconds(5));
    }
    // Set after the last take, so the main loop keeps polling for as long as the device's thread
    // is reporting.
    done = true;
  });
  while (!done) clock.spendFromMainProgram(60);
  device.join();
  // One more poll after the join sees all 40 takes, even if the loop ended just before using the
  // last one.
  clock.spendFromMainProgram(60);
  // A lower bound, because wall time since the last take may add up to one pull.
  EXPECT_GE(f.machine.clock().now(), 40 * PullClocks + Lead);
  ASSERT_FALSE(f.interruptsAt.empty());
  // The clock has passed 252,000 by now, so the counts 65,536, 131,072 and 196,608 lie behind it,
  // and each must be exact however the two threads interleaved.
  for (size_t i = 0; i < f.interruptsAt.size(); ++i) EXPECT_EQ(f.interruptsAt[i], (i + 1) * Period);
}

}  // namespace
}  // namespace platform::host
