#include "platform/host/headless/headless_host.h"

#include <algorithm>
#include <type_traits>

#include "platform/firmware/bios_keyboard.h"
#include "platform/firmware/mouse_driver.h"
#include "platform/hardware/adlib_card.h"
#include "platform/hardware/pit.h"
#include "platform/hardware/vga_adapter.h"
#include "platform/machine.h"

namespace platform::host {

HeadlessHost::HeadlessHost(Machine& machine, std::vector<ScriptStep> script, double maxTimeSeconds,
                           HeadlessDevices devices)
    : machine_(machine),
      script_(std::move(script)),
      maxTimeClocks_(clocksFromSeconds(maxTimeSeconds)),
      devices_(std::move(devices)) {
  machine_.setMainProgramTime(this);
  machine_.setInputSource(this);
}

HeadlessHost::~HeadlessHost() {
  machine_.setMainProgramTime(nullptr);
  machine_.setInputSource(nullptr);
}

void HeadlessHost::addStep(ScriptStep step) {
  script_.push_back(std::move(step));
}

void HeadlessHost::setMaxTime(double seconds) {
  maxTimeClocks_ = clocksFromSeconds(seconds);
}

void HeadlessHost::spend(Machine& machine, uint64_t clocks) {
  machine.advanceBy(clocks);
  if (devices_.afterTimePassed) devices_.afterTimePassed();
}

void HeadlessHost::charge(Machine& machine, MainProgramCost cost) {
  const bool memoryPoll = cost == MainProgramCost::MemoryPoll;
  const bool happened = somethingHappened();
  if (memoryPoll && polledMemoryLast_ && !happened && !machine_.cpu().held()) {
    // Only an interrupt changes what the loop watches: the polls up to the next event find
    // nothing new.
    const uint64_t event = nextEvent();
    if (event > machine_.clock().now() + 1) moveTo(event - 1);
  }
  polledMemoryLast_ = memoryPoll;
  spend(machine, static_cast<uint64_t>(cost));
}

std::optional<uint64_t> HeadlessHost::chargeAtOnce(Machine& machine, MainProgramCost cost,
                                                   int count) {
  // While interrupts are held no handler can run between the charges and no poll moves over
  // time, so they come to one charge of their sum and one look at what happened before them.
  // The shut-down's fade costs 24 million instructions fewer: 16% of a 3-second render's.
  if (!machine_.cpu().held() || count <= 0) return std::nullopt;
  somethingHappened();
  polledMemoryLast_ = cost == MainProgramCost::MemoryPoll;
  spend(machine, static_cast<uint64_t>(cost) * static_cast<uint64_t>(count));
  return static_cast<uint64_t>(cost);
}

void HeadlessHost::beforeKeyboardService(Machine&) {
  if (machine_.keyboard().empty()) inputUnseen_ = false;
  runDueSteps();
  const bool stop = devices_.stopRequested && devices_.stopRequested();
  const bool guard = maxTimeClocks_ != 0 && machine_.clock().now() >= maxTimeClocks_;
  if ((stop || guard) && machine_.keyboard().empty() && (guard || altXMayGo())) {
    machine_.keyboard().push(AltXKey);
    // A stop signal's Alt-X is not the guard's: the run then says it was stopped, not timed out.
    guardFired_ = guard;
  }
  moveOverIdlePasses();
}

bool HeadlessHost::somethingHappened() {
  const uint64_t changes = machine_.adapter() ? machine_.adapter()->changeCount() : 0;
  const uint64_t writes = machine_.adlibCard() ? machine_.adlibCard()->writeCount() : 0;
  const uint64_t interrupts = machine_.interruptsThatMayMatter();
  // An interrupt may have left something for the program to find on its next look.
  const bool happened = changes != seenChanges_ || writes != seenWrites_ ||
                        interrupts != seenInterrupts_ || inputGiven_;
  seenChanges_ = changes;
  seenWrites_ = writes;
  seenInterrupts_ = interrupts;
  inputGiven_ = false;
  return happened;
}

void HeadlessHost::moveOverIdlePasses() {
  // One keyboard poll per pass of the main loop.
  const uint64_t now = machine_.clock().now();
  const uint64_t pass = now - lastPollClock_;
  const bool idle = !somethingHappened() && machine_.keyboard().empty() &&
                    !buttons_.releaseWaiting() && !machine_.cpu().held() && pass != 0 &&
                    pass == lastPassClocks_;
  lastPassClocks_ = pass;
  lastPollClock_ = now;
  if (!idle) return;
  // The passes that end before the next event are all like the last; the one in which it falls
  // is run.
  const uint64_t event = nextEvent();
  if (event <= now + pass) return;
  const uint64_t passes = (event - 1 - now) / pass;
  moveTo(now + passes * pass);
  lastPollClock_ = machine_.clock().now();
}

void HeadlessHost::moveTo(uint64_t clock) {
  machine_.advanceTo(clock);
  if (devices_.afterTimePassed) devices_.afterTimePassed();
}

uint64_t HeadlessHost::nextEvent() const {
  // The timer's interrupts that will leave nothing new are no events: the clock moves over them.
  const Pit& pit = machine_.pit();
  uint64_t event = pit.nextExpiry() + uint64_t{machine_.quietTimerInterruptsAhead()} * pit.period();
  if (maxTimeClocks_ != 0 && machine_.clock().now() < maxTimeClocks_) {
    event = std::min(event, maxTimeClocks_);
  }
  if (devices_.quitFade != nullptr && devices_.quitFade->requested() &&
      !devices_.quitFade->due(machine_.clock().now())) {
    event = std::min(event, *devices_.quitFade->dueClock());
  }
  if (next_ < script_.size() && stepStarted_) {
    const ScriptStep& step = script_[next_];
    if (const auto* wait = std::get_if<WaitStep>(&step)) {
      event = std::min(event, stepStartClock_ + clocksFromSeconds(wait->seconds));
    } else if (const auto* hold = std::get_if<HoldStep>(&step)) {
      event = std::min(event, stepStartClock_ + clocksFromSeconds(hold->seconds));
    }
  }
  return event;
}

void HeadlessHost::beforeMouseService(Machine&) {
  runDueSteps();
  const uint16_t held = buttons_.buttons();
  if (buttons_.beforeRead() == held) return;
  // A click's release, after the read that saw it: the step is done.
  inputGiven_ = true;
  moveMouse(mouseX_, mouseY_, buttons_.buttons());
  runDueSteps();
}

void HeadlessHost::moveMouse(int x, int y, uint16_t buttons) {
  if (devices_.setMouse) {
    devices_.setMouse(x, y, buttons);
    return;
  }
  machine_.mouse().setPosition({static_cast<int16_t>(x), static_cast<int16_t>(y)});
  machine_.mouse().setButtons(buttons);
}

bool HeadlessHost::altXMayGo() {
  QuitFade* fade = devices_.quitFade;
  if (fade == nullptr) return true;
  const uint64_t now = machine_.clock().now();
  if (!fade->requested()) fade->request(now);
  return fade->due(now);
}

void HeadlessHost::finishStep() {
  ++next_;
  stepStarted_ = false;
}

void HeadlessHost::startStep() {
  stepStarted_ = true;
  inputGiven_ = true;
  stepStartClock_ = machine_.clock().now();
  std::visit(
      [this](const auto& step) {
        using Step = std::decay_t<decltype(step)>;
        if constexpr (std::is_same_v<Step, ClickStep>) {
          // Without a mouse no status read comes to see the click: it passes at once.
          if (!machine_.mouse().present()) return;
          mouseX_ = step.x;
          mouseY_ = step.y;
          buttons_.press(step.buttons);
          moveMouse(step.x, step.y, buttons_.release(step.buttons));
        } else if constexpr (std::is_same_v<Step, HoldStep>) {
          mouseX_ = step.x;
          mouseY_ = step.y;
          moveMouse(step.x, step.y, buttons_.press(mouse_button::Left));
        } else if constexpr (std::is_same_v<Step, ShotStep>) {
          if (devices_.takeScreenshot) devices_.takeScreenshot(step.file);
        } else if constexpr (std::is_same_v<Step, CallStep>) {
          step.call();
        }
      },
      script_[next_]);
}

void HeadlessHost::runDueSteps() {
  while (next_ < script_.size()) {
    const ScriptStep& due = script_[next_];
    if (!stepStarted_ && inputUnseen_ &&
        (std::holds_alternative<ClickStep>(due) || std::holds_alternative<HoldStep>(due))) {
      return;
    }
    if (!stepStarted_) startStep();
    const uint64_t elapsed = machine_.clock().now() - stepStartClock_;
    const ScriptStep& step = script_[next_];
    if (const auto* key = std::get_if<KeyStep>(&step)) {
      // One key at a time: the next waits until the program has read this one.
      if (!machine_.keyboard().empty()) return;
      if (key->key == AltXKey && !altXMayGo()) return;
      machine_.keyboard().push(key->key);
      inputUnseen_ = true;
    } else if (const auto* wait = std::get_if<WaitStep>(&step)) {
      if (elapsed < clocksFromSeconds(wait->seconds)) return;
    } else if (std::holds_alternative<ClickStep>(step)) {
      if (buttons_.releaseWaiting()) return;  // done once a read has seen it and it is let go
    } else if (const auto* hold = std::get_if<HoldStep>(&step)) {
      if (elapsed < clocksFromSeconds(hold->seconds)) return;
      inputGiven_ = true;
      moveMouse(mouseX_, mouseY_, buttons_.release(mouse_button::Left));
    }
    if (std::holds_alternative<ClickStep>(step) || std::holds_alternative<HoldStep>(step)) {
      inputUnseen_ = true;
    }
    finishStep();
  }
}

}  // namespace platform::host
