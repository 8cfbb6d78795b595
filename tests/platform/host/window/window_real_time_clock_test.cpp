// The window host's real-time clock: the device's pulls and the main program's polls move the
// machine clock, every IRQ 0 at its exact count, and the program never runs ahead of real time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/host/window/real_time_clock.h"
#include "platform/machine.h"

namespace platform::host {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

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
  nanoseconds now_{milliseconds(1000)};
};

constexpr uint64_t Period = 0x10000;   // the timer's power-on rate
constexpr uint64_t PullClocks = 6000;  // about 5 ms

struct ClockFixture {
  Machine machine;
  FakeWall wall;
  RealTimeClock clock{machine, wall, PullClocks};
  std::vector<uint64_t> interruptsAt;

  ClockFixture() {
    const FarPtr handler =
        machine.interrupts().defineRoutine(CodeArea::Program, [this](Registers&) {
          interruptsAt.push_back(machine.clock().now());
          machine.out8(pic_port::Command, pic_port::EndOfInterrupt);
        });
    machine.dos().setVector(8, handler);
  }
};

TEST(WindowRealTimeClock, DevicePullsTakeEveryInterruptAtItsCount) {
  ClockFixture f;
  f.clock.advanceFromDevice(3 * Period + 5);
  EXPECT_EQ(f.machine.clock().now(), 3 * Period + 5);
  EXPECT_EQ(f.interruptsAt, (std::vector<uint64_t>{Period, 2 * Period, 3 * Period}));
}

TEST(WindowRealTimeClock, TheMainProgramMovesTheClockAsRealTimePasses) {
  ClockFixture f;
  f.wall.pass(milliseconds(2));  // about 2386 clocks since the last pull
  for (int poll = 0; poll < 30; ++poll) f.clock.spendFromMainProgram(60);
  EXPECT_EQ(f.machine.clock().now(), 30u * 60) << "each poll moves the clock by its cost";
  for (int poll = 0; poll < 10; ++poll) f.clock.spendFromMainProgram(60);
  EXPECT_EQ(f.machine.clock().now(), f.clock.realTimeLimit()) << "but never past real time";
  EXPECT_TRUE(f.wall.slept.empty()) << "less than a millisecond ahead: no sleep yet";
}

TEST(WindowRealTimeClock, TheMainProgramSleepsWhenItGetsAhead) {
  ClockFixture f;
  for (int poll = 0; poll < 25; ++poll) f.clock.spendFromMainProgram(60);
  ASSERT_FALSE(f.wall.slept.empty());
  EXPECT_GE(f.wall.slept.front(), milliseconds(1));
  EXPECT_LE(f.wall.slept.front(), RealTimeClock::LongestSleep);
  EXPECT_GT(f.machine.clock().now(), 0u) << "after the sleep the clock moved on";
  EXPECT_LE(f.machine.clock().now(), f.clock.realTimeLimit());
}

TEST(WindowRealTimeClock, AStalledDeviceHoldsTheMainProgramBack) {
  ClockFixture f;
  f.wall.pass(milliseconds(500));
  EXPECT_EQ(f.clock.realTimeLimit(), PullClocks) << "no further than one pull past the last";
  for (int poll = 0; poll < 1000; ++poll) f.clock.spendFromMainProgram(60);
  EXPECT_EQ(f.machine.clock().now(), PullClocks);
  for (const nanoseconds slept : f.wall.slept) EXPECT_LE(slept, RealTimeClock::LongestSleep);
  f.clock.advanceFromDevice(2 * PullClocks);
  f.clock.spendFromMainProgram(60);
  EXPECT_EQ(f.machine.clock().now(), 2 * PullClocks) << "the debt of the stall is not paid later";
}

TEST(WindowRealTimeClock, PollsAcrossAnExpiryTakeTheInterruptAtItsCount) {
  ClockFixture f;
  f.clock.advanceFromDevice(Period - 100);
  f.wall.pass(milliseconds(4));
  for (int poll = 0; poll < 5; ++poll) f.clock.spendFromMainProgram(60);
  EXPECT_EQ(f.interruptsAt, (std::vector<uint64_t>{Period}));
  EXPECT_EQ(f.machine.clock().now(), Period - 100 + 300);
}

TEST(WindowRealTimeClock, AnInterruptWaitsWhileTheMainProgramHoldsTheFlag) {
  ClockFixture f;
  f.clock.advanceFromDevice(Period - 100);
  f.wall.pass(milliseconds(4));
  {
    InterruptsDisabled cli(f.machine.cpu());
    for (int poll = 0; poll < 5; ++poll) f.clock.spendFromMainProgram(60);
    EXPECT_TRUE(f.interruptsAt.empty());
  }
  EXPECT_EQ(f.interruptsAt, (std::vector<uint64_t>{Period - 100 + 300}))
      << "taken when the flag is given back";
}

TEST(WindowRealTimeClock, WithInterruptsDisabledTheProgramsOwnTimeMovesTheClock) {
  // The device cannot move the clock then, so a sleep would wait for nothing.
  ClockFixture f;
  {
    InterruptsDisabled cli(f.machine.cpu());
    for (uint64_t read = 0; read < 3 * PullClocks; ++read) f.clock.spendFromMainProgram(1);
    EXPECT_EQ(f.machine.clock().now(), 3 * PullClocks);
  }
  EXPECT_TRUE(f.wall.slept.empty());
  f.clock.spendFromMainProgram(60);
  EXPECT_FALSE(f.wall.slept.empty()) << "real time catches up once the flag is given back";
}

TEST(WindowRealTimeClock, DeviceAndMainProgramShareTheClock) {
  ClockFixture f;
  SteadyWallClock steady;
  RealTimeClock clock(f.machine, steady, PullClocks);
  std::atomic<bool> done = false;
  std::thread device([&] {
    for (uint64_t pull = 1; pull <= 60; ++pull) {
      clock.advanceFromDevice(pull * PullClocks);
      std::this_thread::sleep_for(milliseconds(5));
    }
    done = true;
  });
  while (!done) clock.spendFromMainProgram(1);
  device.join();
  EXPECT_GE(f.machine.clock().now(), 60 * PullClocks);
  ASSERT_FALSE(f.interruptsAt.empty());
  for (size_t i = 0; i < f.interruptsAt.size(); ++i) EXPECT_EQ(f.interruptsAt[i], (i + 1) * Period);
}

}  // namespace
}  // namespace platform::host
