#include "midi/timer.h"

#include <algorithm>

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
  division = std::clamp(division, SmallestDivision, LargestDivision);
  info_.division = division;
  info_.tempo = tempo;
  const uint32_t capped = std::min(tempo, TempoCap);
  TimerSetDivisor(static_cast<uint16_t>((capped / 1000) * ClocksPerMillisecond / division));
}

void Timer::TimerSetDivisor(uint16_t divisor) {
  platform::InterruptsDisabled guard(machine_.cpu());
  if (divisor != 0) divisor = std::max(divisor, MinimumDivisor);
  divisor_ = divisor;
  chainEveryTick_ = divisor == 0 ? 1 : 0;
  PitSetDivisor(divisor);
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
    accumulator_ = 0;
    inStep_ = 0;
    chainEveryTick_ = 1;
    halted_ = 1;
    savedVector_ = machine_.dos().getVector(TimerVector);
    machine_.dos().setVector(TimerVector, handler_);
    installed_ = true;
    return;
  }
  if (!installed_) return;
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
  if (chainEveryTick_ + carry != 0) {
    machine_.callAsInterrupt(savedVector_, registers);
  } else {
    machine_.out8(platform::pic_port::Command, platform::pic_port::EndOfInterrupt);
  }
  if ((halted_ & 0xFF) != 0) return;
  if (--countdown_ != 0) return;
  // In the polled mode the countdown goes on below zero until the next poll.
  if (autoStep_ == 0 || inStep_ != 0) return;

  StepResult result;
  for (;;) {
    ++inStep_;
    result = step_();
    --inStep_;
    halted_ = static_cast<uint16_t>(result.stopped | (result.paused << 8));
    const auto overdue = static_cast<uint16_t>(0 - countdown_);
    if (result.stopped != 0 || result.paused != 0 || overdue < result.wait) break;
    countdown_ = 0;  // the next event is already due
  }
  countdown_ = static_cast<uint16_t>(countdown_ + result.wait);
}

}  // namespace midi
