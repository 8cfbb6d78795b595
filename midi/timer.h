#pragma once
// ZOBRIK-TIME: the sequencer's clock. It takes over interrupt vector 8, runs channel 0 of the 8253
// at one interrupt per MIDI tick where the song's division and tempo allow it (else one interrupt
// stands for several ticks, or one tick for several interrupts), counts down the wait the
// sequencer asked for and runs the next step from the interrupt. The previous owner of vector 8
// (the BIOS time-of-day service) keeps being called at its standard average rate of about 18.2 per
// second, whatever the divisor.

#include <cstdint>
#include <functional>
#include <memory>

#include "midi/midi_info.h"
#include "platform/far_pointer.h"
#include "platform/quiet_timer_interrupts.h"

namespace platform {
class Machine;
struct Registers;
}  // namespace platform

namespace midi {

// What one sequencer step reports: the ticks until the next step, and the stopped and paused flags
// as they stand when the step ends.
struct StepResult {
  uint16_t wait = 0;
  uint8_t stopped = 0;
  uint8_t paused = 0;
};

namespace timer_constants {
inline constexpr uint8_t ChannelZeroSquareWave = 0x36;  // channel 0, low then high byte, mode 3
inline constexpr uint8_t TimerVector = 0x08;
inline constexpr uint16_t MinimumDivisor = 120;  // about 9,943 interrupts per second
inline constexpr uint16_t LargestDivisor = 0xFFFF;
inline constexpr uint32_t TempoCap = 2'634'572;  // largest tempo whose divisor fits at division 48
inline constexpr uint32_t ClocksPerMillisecond = 1194;  // 1193.182 taken up to a whole number
inline constexpr uint64_t ClocksPerSecond = 1'193'182;  // the timer's input clock
inline constexpr uint64_t MicrosecondsPerSecond = 1'000'000;
inline constexpr uint8_t AutoStepOn = 0xFF;
}  // namespace timer_constants

class Timer final : private platform::QuietTimerInterrupts {
 public:
  using StepRoutine = std::function<StepResult()>;

  // `info` receives the division and tempo that SetTempo sets; `step` is the sequencer step the
  // interrupt runs when the countdown runs out.
  Timer(platform::Machine& machine, MidiInfo& info, StepRoutine step);
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();

  // Turns a tempo (microseconds per quarter note) and a division (ticks per quarter) into the
  // timer's rate. Where ((tempo / 1000) x 1194) / division lies in MinimumDivisor..65,535, that is
  // the divisor and one interrupt is one tick; elsewhere the divisor is chosen near the exact
  // length of a tick (at least MinimumDivisor, at most 65,535) and each interrupt counts the exact
  // share of a tick it lasts, so that the song keeps its tempo. Division 0 only puts the timer back
  // to its standard rate.
  void SetTempo(uint16_t division, uint32_t tempo);
  // Programs the timer with interrupts disabled, at one tick per interrupt. 0 is the standard rate
  // (65,536); a divisor between 1 and MinimumDivisor is raised to MinimumDivisor, so no tempo asks
  // for more interrupts than the machine can serve.
  void TimerSetDivisor(uint16_t divisor);
  // The bare port writes of a divisor to channel 0.
  void PitSetDivisor(uint16_t divisor);
  // install nonzero: takes vector 8 (once) and sets whether the interrupt runs the steps;
  // install 0: gives vector 8 and the standard rate back.
  void TimerHook(uint16_t install, uint16_t enableStep);
  // Loads the countdown and lets the interrupt count again.
  void TimerArm(uint16_t ticks);
  uint16_t TimerCountdown() const { return countdown_; }
  // The handler behind vector 8.
  void TimerInterrupt(platform::Registers& registers);

  // For tests and the library: the timer's state.
  bool installed() const { return installed_; }
  platform::FarPtr handler() const { return handler_; }
  platform::FarPtr savedVector() const { return savedVector_; }
  uint16_t divisor() const { return divisor_; }
  bool chainEveryTick() const { return chainEveryTick_ != 0; }
  uint16_t accumulator() const { return accumulator_; }
  uint8_t autoStep() const { return autoStep_; }
  uint16_t halted() const { return halted_; }
  // True while each interrupt is exactly one tick.
  bool oneTickPerInterrupt() const { return tickShare_ == 0; }
  // How many of the next interrupts will only count the wait down or the rate up (see
  // TimerInterrupt), where that is plain; else 0. The machine asks it while the hook is in.
  uint32_t quietAhead() const override;

 private:
  // `tickShare` 0: one tick per interrupt; else see tickShare_.
  void program(uint16_t divisor, uint64_t interruptShare, uint64_t tickShare);
  // The ticks that one more interrupt brings.
  uint32_t ticksOfInterrupt();
  // `count` of the interrupts quietAhead() foretold, taken at once.
  void takeQuiet(uint32_t count) override;

  platform::Machine& machine_;
  MidiInfo& info_;
  StepRoutine step_;
  platform::FarPtr handler_{};
  // The routine in the machine's code area outlives this object; it reaches the timer through here.
  std::shared_ptr<Timer*> self_;

  bool installed_ = false;  // beside savedVector, so a null previous vector cannot look uninstalled
  platform::FarPtr savedVector_{};
  uint16_t chainEveryTick_ = 0;
  uint16_t divisor_ = 0;
  uint16_t accumulator_ = 0;
  uint16_t countdown_ = 0;
  uint8_t inStep_ = 0;
  uint8_t autoStep_ = 0;
  uint16_t halted_ = 1;  // low byte stopped, high byte paused, as the last step reported them
  // Where an interrupt is not one tick: each interrupt adds interruptShare_ to phase_, and each
  // tickShare_ in phase_ is one tick. Both are in millionths of an input clock divided by the
  // division, so that they are whole numbers: interruptShare_ = divisor x 10^6 x division,
  // tickShare_ = tempo x 1,193,182.
  uint64_t interruptShare_ = 0;
  uint64_t tickShare_ = 0;
  uint64_t phase_ = 0;
};

}  // namespace midi
