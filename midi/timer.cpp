#include "midi/timer.h"

#include <algorithm>

#include "platform/firmware/dos.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/hardware/pic.h"
#include "platform/hardware/pit.h"
#include "platform/interrupt_flag.h"
#include "platform/machine.h"

namespace midi {

using namespace timer_constants;

Timer::Timer(platform::Machine& machine, MidiInfo& info, StepRoutine step)
    : machine_(machine),
      info_(info),
      step_(std::move(step)),
      self_(std::make_shared<Timer*>(this)) {
  handler_ = machine_.interrupts().defineRoutine(platform::CodeArea::Program,
                                                 [self = self_](platform::Registers& registers) {
                                                   if (*self != nullptr)
                                                     (*self)->TimerInterrupt(registers);
                                                 });
}

Timer::~Timer() {
  TimerHook(0, 0);
  *self_ = nullptr;
}

void Timer::SetTempo(uint16_t division, uint32_t tempo) {
  if (division == 0) {
    TimerSetDivisor(0);
    return;
  }
  info_.division = division;
  info_.tempo = tempo;
  // A tempo of 0 would make a tick last no time at all.
  const uint32_t capped = std::clamp<uint32_t>(tempo, 1, TempoCap);
  const uint32_t oneTickDivisor = (capped / 1000) * ClocksPerMillisecond / division;
  if (oneTickDivisor >= MinimumDivisor && oneTickDivisor <= LargestDivisor) {
    TimerSetDivisor(static_cast<uint16_t>(oneTickDivisor));
    return;
  }
  // A tick lasts tickShare / perClock input clocks.
  const uint64_t tickShare = uint64_t{capped} * ClocksPerSecond;
  const uint64_t perClock = MicrosecondsPerSecond * division;
  const uint64_t longestInterrupt = perClock * LargestDivisor;
  const uint64_t interruptsPerTick = (tickShare + longestInterrupt - 1) / longestInterrupt;
  const uint64_t share = tickShare / interruptsPerTick;
  const auto divisor = static_cast<uint16_t>(
      std::clamp<uint64_t>((share + perClock / 2) / perClock, MinimumDivisor, LargestDivisor));
  program(divisor, divisor * perClock, tickShare);
}

void Timer::TimerSetDivisor(uint16_t divisor) {
  program(divisor, 0, 0);
}

void Timer::program(uint16_t divisor, uint64_t interruptShare, uint64_t tickShare) {
  platform::InterruptsDisabled guard(machine_.cpu());
  if (divisor != 0) divisor = std::max(divisor, MinimumDivisor);
  // A change of tempo keeps the part of a tick that has already passed.
  if (tickShare == 0 || tickShare_ == 0) {
    phase_ = 0;
  } else {
    const double passed = static_cast<double>(phase_) / static_cast<double>(tickShare_);
    phase_ =
        std::min(static_cast<uint64_t>(passed * static_cast<double>(tickShare)), tickShare - 1);
  }
  interruptShare_ = interruptShare;
  tickShare_ = tickShare;
  divisor_ = divisor;
  chainEveryTick_ = divisor == 0 ? 1 : 0;
  PitSetDivisor(divisor);
}

uint32_t Timer::ticksOfInterrupt() {
  if (tickShare_ == 0) return 1;
  phase_ += interruptShare_;
  const uint64_t ticks = phase_ / tickShare_;
  phase_ -= ticks * tickShare_;
  return static_cast<uint32_t>(std::min<uint64_t>(ticks, UINT32_MAX));
}

uint32_t Timer::quietAhead() const {
  // Only while the handler holds the vector, each interrupt is one tick and none is in a step.
  if (machine_.interrupts().vector(TimerVector) != handler_ || chainEveryTick_ != 0 ||
      divisor_ == 0 || tickShare_ != 0 || inStep_ != 0) {
    return 0;
  }
  // The interrupts before the accumulator next carries, which chains to the previous handler.
  const uint32_t beforeChain = (0xFFFFu - accumulator_) / divisor_;
  if ((halted_ & 0xFF) != 0) return beforeChain;
  // A wait of n ticks counts down quietly n - 1 times; the last one steps, or ends a polled wait.
  const auto wait = static_cast<int16_t>(countdown_);
  if (wait <= 0) return 0;
  return std::min(beforeChain, static_cast<uint32_t>(wait) - 1);
}

void Timer::takeQuiet(uint32_t count) {
  // As that many runs of TimerInterrupt that neither chain nor step: the rate added up short of a
  // carry and, while a wait runs, the wait counted down short of its end.
  accumulator_ = static_cast<uint16_t>(accumulator_ + count * divisor_);
  if ((halted_ & 0xFF) == 0) countdown_ = static_cast<uint16_t>(countdown_ - count);
}

void Timer::PitSetDivisor(uint16_t divisor) {
  machine_.out8(platform::pit_port::Control, ChannelZeroSquareWave);
  machine_.out8(platform::pit_port::Channel0, static_cast<uint8_t>(divisor));
  machine_.out8(platform::pit_port::Channel0, static_cast<uint8_t>(divisor >> 8));
}

void Timer::TimerHook(uint16_t install, uint16_t enableStep) {
  platform::InterruptsDisabled guard(machine_.cpu());
  if (install != 0) {
    autoStep_ = enableStep != 0 ? AutoStepOn : 0;
    if (installed_) return;
    PitSetDivisor(0);
    divisor_ = 0;
    interruptShare_ = 0;
    tickShare_ = 0;
    phase_ = 0;
    accumulator_ = 0;
    inStep_ = 0;
    chainEveryTick_ = 1;
    halted_ = 1;
    savedVector_ = machine_.dos().getVector(TimerVector);
    machine_.dos().setVector(TimerVector, handler_);
    installed_ = true;
    machine_.setQuietTimerInterrupts(this);
    return;
  }
  if (!installed_) return;
  machine_.setQuietTimerInterrupts(nullptr);
  PitSetDivisor(0);
  machine_.dos().setVector(TimerVector, savedVector_);
  savedVector_ = {};
  installed_ = false;
}

void Timer::TimerArm(uint16_t ticks) {
  platform::InterruptsDisabled guard(machine_.cpu());
  countdown_ = ticks;
  halted_ = 0;
}

// Entered holding the interrupt flag, which the machine keeps held until the handler returns.
void Timer::TimerInterrupt(platform::Registers& registers) {
  const uint32_t sum = uint32_t{accumulator_} + divisor_;
  accumulator_ = static_cast<uint16_t>(sum);
  const uint16_t carry = sum > 0xFFFF ? 1 : 0;
  // The accumulator carries once per 65,536 input clocks, so the previous handler keeps its rate.
  const bool chained = chainEveryTick_ + carry != 0;
  if (chained) {
    machine_.callAsInterrupt(savedVector_, registers);
  } else {
    machine_.out8(platform::pic_port::Command, platform::pic_port::EndOfInterrupt);
  }
  // A tick that steps nothing and chains nothing leaves the main program nothing new: the one
  // reader of the countdown, the polled mode's poll, asks only whether it is still above zero.
  const auto leaveNothingNew = [&](uint16_t before) {
    if (!chained && (static_cast<int16_t>(before) > 0) == (static_cast<int16_t>(countdown_) > 0)) {
      machine_.interruptLeavesNothingNew();
    }
  };
  if ((halted_ & 0xFF) != 0) return leaveNothingNew(countdown_);
  const uint32_t ticks = ticksOfInterrupt();
  if (ticks == 0) return leaveNothingNew(countdown_);
  const uint16_t before = countdown_;
  countdown_ = static_cast<uint16_t>(countdown_ - ticks);
  // The wait ran out within these ticks only if it stood at 1 to `ticks` before them.
  if (before == 0 || before > ticks) return leaveNothingNew(before);
  // In the polled mode the countdown goes on below zero until the next poll.
  if (autoStep_ == 0 || inStep_ != 0) return;

  // The ticks past the end of the wait count towards the next ones.
  uint32_t overdue = ticks - before;
  StepResult result;
  for (;;) {
    ++inStep_;
    result = step_();
    --inStep_;
    halted_ = static_cast<uint16_t>(result.stopped | (result.paused << 8));
    if (result.stopped != 0 || result.paused != 0 || overdue < result.wait) break;
    overdue -= result.wait;  // the next event is already due
  }
  if (result.wait > overdue) {
    countdown_ = static_cast<uint16_t>(result.wait - overdue);
  } else {
    countdown_ = result.stopped != 0 ? 0 : 1;  // a pause is asked about again at the next tick
  }
}

}  // namespace midi
