// ZOBRIK-TIME on the emulated 8253: divisors, the hook on vector 8, chaining to the BIOS at its
// standard rate, the countdown and the steps it runs.

#include "midi/timer.h"

#include <gtest/gtest.h>

#include "platform/firmware/bios_data_area.h"
#include "platform/machine.h"
#include "tests/midi/recording_device.h"

namespace midi_test {
namespace {

using midi::StepResult;
using midi::timer_constants::MinimumDivisor;

class TimerTest : public ::testing::Test {
 protected:
  uint32_t biosTicks() const {
    return machine.memory().read32(platform::bda::at(platform::bda::TickCount));
  }

  platform::Machine machine;
  midi::MidiInfo info{};
  int steps = 0;
  std::vector<StepResult> answers;  // what the next steps report, in order; then "stopped"
  midi::Timer timer{machine, info, [this] {
                      const StepResult answer = static_cast<size_t>(steps) < answers.size()
                                                    ? answers[static_cast<size_t>(steps)]
                                                    : StepResult{0, 1, 0};
                      ++steps;
                      return answer;
                    }};
  const platform::FarPtr biosHandler = machine.interrupts().vector(8);
};

TEST_F(TimerTest, SetTempoGivesOneInterruptPerTick) {
  struct Case {
    uint16_t division;
    uint32_t tempo;
    uint16_t storedDivision;
    uint16_t divisor;
  };
  const Case cases[] = {
      {96, 500000, 96, 6218},
      {120, 500000, 120, 4975},
      {480, 500000, 480, 1243},
      {1000, 500000, 480, 1243},
      {24, 500000, 48, 12437},
      {48, 3000000, 48, 65520},
      {96, 999, 96, 0},
      {480, 49000, 480, 121},
      // Divisors below the smallest accepted one are raised to it.
      {480, 48000, 480, MinimumDivisor},
      {480, 1000, 480, MinimumDivisor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.division << ", " << c.tempo);
    timer.SetTempo(c.division, c.tempo);
    EXPECT_EQ(info.division, c.storedDivision);
    EXPECT_EQ(uint32_t{info.tempo}, c.tempo) << "stored before any cap";
    EXPECT_EQ(timer.divisor(), c.divisor);
    EXPECT_EQ(machine.pit().reload(), c.divisor);
    EXPECT_EQ(timer.chainEveryTick(), c.divisor == 0);
  }
}

TEST_F(TimerTest, SetTempoWithDivisionZeroOnlyRestoresTheStandardRate) {
  timer.SetTempo(96, 500000);
  timer.SetTempo(0, 123456);
  EXPECT_EQ(machine.pit().reload(), 0);
  EXPECT_TRUE(timer.chainEveryTick());
  EXPECT_EQ(info.division, 96);
  EXPECT_EQ(uint32_t{info.tempo}, 500000u);
}

TEST_F(TimerTest, HookTakesVectorEightOnceAndGivesItBack) {
  timer.PitSetDivisor(1234);
  timer.TimerHook(0, 1);
  EXPECT_EQ(machine.interrupts().vector(8), biosHandler) << "removing an absent hook does nothing";
  EXPECT_EQ(machine.pit().reload(), 1234);

  timer.TimerHook(1, 1);
  EXPECT_EQ(machine.interrupts().vector(8), timer.handler());
  EXPECT_EQ(timer.savedVector(), biosHandler);
  EXPECT_EQ(machine.pit().reload(), 0) << "installed at the standard rate";
  EXPECT_EQ(timer.autoStep(), 0xFF);
  EXPECT_EQ(timer.halted(), 1);

  timer.SetTempo(96, 500000);
  timer.TimerHook(1, 0);
  EXPECT_EQ(timer.savedVector(), biosHandler) << "a second install keeps the first saved vector";
  EXPECT_EQ(timer.autoStep(), 0);
  EXPECT_EQ(machine.pit().reload(), 6218) << "and changes nothing else";

  timer.TimerHook(0, 0);
  EXPECT_EQ(machine.interrupts().vector(8), biosHandler);
  EXPECT_EQ(machine.pit().reload(), 0);
  EXPECT_FALSE(timer.installed());
}

TEST_F(TimerTest, DestroyingTheTimerGivesVectorEightBack) {
  {
    midi::MidiInfo other{};
    midi::Timer second(machine, other, [] { return StepResult{}; });
    second.TimerHook(1, 1);
    ASSERT_EQ(machine.interrupts().vector(8), second.handler());
  }
  EXPECT_EQ(machine.interrupts().vector(8), biosHandler);
}

TEST_F(TimerTest, PreviousHandlerRunsOncePer65536InputClocks) {
  struct Case {
    uint16_t divisor;
    int chainedEvery;  // interrupts per BIOS tick
  };
  for (const Case& c : {Case{0, 1}, Case{16384, 4}, Case{32768, 2}}) {
    SCOPED_TRACE(c.divisor);
    timer.TimerHook(1, 1);
    timer.TimerSetDivisor(c.divisor);
    for (int interrupt = 1; interrupt <= 12; ++interrupt) {
      const uint32_t before = biosTicks();
      runInterrupts(machine, 1);
      EXPECT_EQ(biosTicks() - before, interrupt % c.chainedEvery == 0 ? 1u : 0u)
          << "interrupt " << interrupt;
    }
    timer.TimerHook(0, 0);
  }
}

TEST_F(TimerTest, BiosClockKeepsItsRateWhateverTheDivisor) {
  timer.TimerHook(1, 1);
  for (const uint16_t divisor :
       {uint16_t{0}, uint16_t{16384}, uint16_t{6218}, uint16_t{1243}, MinimumDivisor}) {
    SCOPED_TRACE(divisor);
    timer.TimerSetDivisor(divisor);
    const uint32_t before = biosTicks();
    machine.advanceBy(platform::clocksFromSeconds(20.0));
    // 18.2065 ticks per second; the accumulator carries over from one divisor to the next.
    EXPECT_NEAR(biosTicks() - before, 364.13, 1.0);
  }
}

TEST_F(TimerTest, CountdownRunsTheStepsWhenItRunsOut) {
  timer.TimerHook(1, 1);
  timer.TimerSetDivisor(1000);
  runInterrupts(machine, 10);
  EXPECT_EQ(steps, 0) << "halted until armed";

  answers = {{2, 0, 0}, {100, 0, 1}, {100, 0, 1}, {5, 0, 0}};
  timer.TimerArm(3);
  runInterrupts(machine, 2);
  EXPECT_EQ(steps, 0);
  runInterrupts(machine, 1);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(timer.TimerCountdown(), 2);
  runInterrupts(machine, 2);
  EXPECT_EQ(steps, 2) << "the returned wait reloads the countdown";
  EXPECT_EQ(timer.halted(), 0x0100) << "paused: the interrupt goes on counting";
  runInterrupts(machine, 100);
  EXPECT_EQ(steps, 3) << "and asks again after 100 ticks";
  runInterrupts(machine, 100 + 5);
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(timer.halted(), 1) << "stopped";
  runInterrupts(machine, 70000);
  EXPECT_EQ(steps, 5) << "no step after the one that stopped the song";
}

TEST_F(TimerTest, PolledModeOnlyCountsBelowZero) {
  timer.TimerHook(1, 0);
  timer.TimerSetDivisor(1000);
  timer.TimerArm(2);
  runInterrupts(machine, 5);
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(static_cast<int16_t>(timer.TimerCountdown()), -3);
}

}  // namespace
}  // namespace midi_test
