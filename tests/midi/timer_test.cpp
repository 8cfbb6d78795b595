// ZOBRIK-TIME on the emulated 8253: divisors, the hook on vector 8, chaining to the BIOS at its
// standard rate, the countdown and the steps it runs.

#include "midi/timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/firmware/bios_data_area.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/hardware/pit.h"
#include "platform/interrupt_flag.h"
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

TEST_F(TimerTest, SetTempoGivesOneInterruptPerTickWhereTheDivisorFits) {
  struct Case {
    uint16_t division;
    uint32_t tempo;
    uint16_t divisor;
    bool oneTick;  // else each interrupt counts its share of a tick
  };
  const Case cases[] = {
      {96, 500000, 6218, true},
      {120, 500000, 4975, true},
      {480, 500000, 1243, true},
      {1000, 500000, 597, true},
      {24, 500000, 24875, true},
      {48, 3000000, 65520, true},  // the tempo is capped
      {480, 49000, 121, true},
      // Ticks shorter than the smallest divisor: one interrupt stands for several.
      {480, 48000, MinimumDivisor, false},
      {480, 1000, MinimumDivisor, false},
      {96, 999, MinimumDivisor, false},
      {19200, 500000, MinimumDivisor, false},
      // Ticks longer than the largest divisor: one tick takes several interrupts.
      {1, 500000, 59659, false},  // ten of them
      {24, 2500000, 62145, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.division << ", " << c.tempo);
    timer.SetTempo(c.division, c.tempo);
    EXPECT_EQ(info.division, c.division) << "the file's own division";
    EXPECT_EQ(uint32_t{info.tempo}, c.tempo) << "stored before any cap";
    EXPECT_EQ(timer.divisor(), c.divisor);
    EXPECT_EQ(machine.pit().reload(), c.divisor);
    EXPECT_FALSE(timer.chainEveryTick());
    EXPECT_EQ(timer.oneTickPerInterrupt(), c.oneTick);
  }
}

TEST_F(TimerTest, TicksComeAtTheTempoAndTheBiosClockKeepsItsRate) {
  struct Case {
    uint16_t division;
    uint32_t tempo;
  };
  const Case cases[] = {{96, 500000},    {960, 500000}, {1024, 500000}, {600, 500000},
                        {19200, 500000}, {24, 500000},  {24, 2500000},  {1, 500000},
                        {44, 458300},    {480, 150000}, {32767, 250000}};
  constexpr uint16_t Wait = 50;
  answers.assign(2'000'000, StepResult{Wait, 0, 0});
  timer.TimerHook(1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.division << ", " << c.tempo);
    timer.SetTempo(c.division, c.tempo);
    steps = 0;
    timer.TimerArm(Wait);
    const uint32_t biosBefore = biosTicks();
    constexpr double Seconds = 20;
    machine.advanceBy(platform::clocksFromSeconds(Seconds));
    const double ticks = steps * double{Wait} + (Wait - timer.TimerCountdown());
    const double expected = Seconds * 1e6 / c.tempo * c.division;
    // Within 0.1%, and the tick under way when the time was up.
    EXPECT_NEAR(ticks, expected, expected * 0.001 + 1);
    // Within the interrupt under way: the slowest rate here is about 19 interrupts per second.
    EXPECT_NEAR(biosTicks() - biosBefore, 364.13, 1.5) << "18.2 per second";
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

TEST_F(TimerTest, OnlyATickThatStepsChainsOrEndsAPolledWaitLeavesTheMainProgramSomethingNew) {
  // Whether each of the next `count` interrupts may have left the main program something new.
  const auto mattered = [this](int count) {
    std::string marks;
    for (int i = 0; i < count; ++i) {
      const uint64_t before = machine.interruptsThatMayMatter();
      runInterrupts(machine, 1);
      marks += machine.interruptsThatMayMatter() != before ? 'x' : '.';
    }
    return marks;
  };
  timer.TimerHook(1, 1);
  timer.TimerSetDivisor(1000);
  // 65,536 / 1,000: the BIOS handler runs on the 66th interrupt and every 65 or 66 after it.
  EXPECT_EQ(mattered(66), std::string(65, '.') + "x") << "halted until armed, but for the chain";
  answers = {{3, 0, 0}, {2, 0, 0}};
  timer.TimerArm(2);
  EXPECT_EQ(mattered(8), ".x..x.x.") << "the steps, then stopped";

  timer.TimerHook(1, 0);
  timer.TimerArm(2);
  EXPECT_EQ(mattered(4), ".x..") << "polled: the poll only asks whether the wait is over";
}

TEST_F(TimerTest, TheQuietInterruptsForetoldAreExactlyThoseBeforeTheNextThatMatters) {
  // Runs interrupts one at a time through the handler, which the machine would not run for those
  // it can take at once; true when one left the main program something new.
  const auto matters = [this] {
    machine.setQuietTimerInterrupts(nullptr);
    const uint64_t before = machine.interruptsThatMayMatter();
    runInterrupts(machine, 1);
    return machine.interruptsThatMayMatter() != before;
  };
  const auto checkForetelling = [&](const char* what, int rounds) {
    for (int round = 0; round < rounds; ++round) {
      const uint32_t quiet = timer.quietAhead();
      for (uint32_t i = 0; i < quiet; ++i) ASSERT_FALSE(matters()) << what << ", round " << round;
      ASSERT_TRUE(matters()) << what << ": the one after the " << quiet << " foretold, round "
                             << round;
    }
  };
  EXPECT_EQ(machine.quietTimerInterruptsAhead(), 0u) << "no handler of the library's yet";
  timer.TimerHook(1, 1);
  EXPECT_EQ(timer.quietAhead(), 0u) << "chaining every tick at the standard rate";
  timer.TimerSetDivisor(1000);
  checkForetelling("halted: only the chains", 3);
  answers = {{7, 0, 0}, {300, 0, 0}, {1, 0, 0}, {2, 0, 1}, {40, 0, 0}};
  timer.TimerArm(5);
  checkForetelling("steps and chains", 12);
  timer.TimerHook(1, 0);
  timer.TimerArm(30);
  checkForetelling("the end of a polled wait", 1);

  timer.SetTempo(480, 1000);  // several ticks per interrupt
  EXPECT_EQ(timer.quietAhead(), 0u) << "nothing foretold";
  timer.TimerHook(0, 0);
  EXPECT_EQ(timer.quietAhead(), 0u) << "once the vector is given back";
  EXPECT_EQ(machine.quietTimerInterruptsAhead(), 0u);
}

// A timer on a machine, with the clock of every step it ran.
struct TimedRig {
  platform::Machine machine;
  midi::MidiInfo info{};
  std::vector<StepResult> answers;  // what the next steps report, in order; then "stopped"
  std::vector<uint64_t> stepClocks;
  midi::Timer timer{machine, info, [this] {
                      const size_t step = stepClocks.size();
                      stepClocks.push_back(machine.clock().now());
                      return step < answers.size() ? answers[step] : StepResult{0, 1, 0};
                    }};
};

TEST(QuietTimerInterrupts, TakenAtOnceTheyLeaveAllAsTheHandlerTakingThemOneByOneDoes) {
  // The same script on two machines: one takes the quiet interrupts at once, the other is told of
  // none and runs the handler for each.
  TimedRig atOnce;
  TimedRig oneByOne;
  const auto both = [&](const auto& action) {
    action(atOnce);
    action(oneByOne);
    oneByOne.machine.setQuietTimerInterrupts(nullptr);
  };
  const auto expectAlike = [&](const char* what) {
    SCOPED_TRACE(what);
    const auto biosTicks = [](const TimedRig& rig) {
      return rig.machine.memory().read32(platform::bda::at(platform::bda::TickCount));
    };
    EXPECT_EQ(atOnce.stepClocks, oneByOne.stepClocks);
    EXPECT_EQ(atOnce.timer.TimerCountdown(), oneByOne.timer.TimerCountdown());
    EXPECT_EQ(atOnce.timer.accumulator(), oneByOne.timer.accumulator());
    EXPECT_EQ(atOnce.timer.halted(), oneByOne.timer.halted());
    EXPECT_EQ(biosTicks(atOnce), biosTicks(oneByOne));
    EXPECT_EQ(atOnce.machine.interruptsTaken(), oneByOne.machine.interruptsTaken());
    EXPECT_EQ(atOnce.machine.interruptsThatMayMatter(), oneByOne.machine.interruptsThatMayMatter());
    EXPECT_EQ(atOnce.machine.pit().nextExpiry(), oneByOne.machine.pit().nextExpiry());
    EXPECT_EQ(atOnce.machine.clock().now(), oneByOne.machine.clock().now());
  };
  // Moves of the clock that end on an interrupt's count, between two, and over many at once.
  const auto advanceInSteps = [&](const char* what) {
    for (const uint64_t clocks : {1'000u, 999u, 1u, 70'000u, 5'500u, 250'000u, 333u}) {
      both([clocks](TimedRig& rig) { rig.machine.advanceBy(clocks); });
      expectAlike(what);
    }
  };

  both([](TimedRig& rig) {
    rig.timer.TimerHook(1, 1);
    rig.timer.TimerSetDivisor(1000);
  });
  ASSERT_GT(atOnce.machine.quietTimerInterruptsAhead(), 0u) << "quiet ones to take at once";
  advanceInSteps("halted: only the chains");
  both([](TimedRig& rig) {
    rig.answers = {{7, 0, 0}, {300, 0, 0}, {1, 0, 0}, {2, 0, 1}, {40, 0, 0}, {90, 0, 0}};
    rig.timer.TimerArm(5);
  });
  advanceInSteps("steps, a pause, chains, then stopped");
  both([](TimedRig& rig) {
    rig.timer.TimerHook(1, 0);
    rig.timer.TimerArm(300);
  });
  advanceInSteps("a polled wait, then below zero");
  both([](TimedRig& rig) {
    rig.timer.TimerArm(200);
    rig.machine.advanceBy(1'000);  // the chain falls here: quiet ones follow
    platform::InterruptsDisabled held(rig.machine.cpu());
    rig.machine.advanceBy(50'000);
  });
  expectAlike("held off while the flag is held, one taken when it is given up");
  advanceInSteps("and on after it");
}

}  // namespace
}  // namespace midi_test
