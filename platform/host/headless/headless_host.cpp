#include "platform/host/headless/headless_host.h"

#include <type_traits>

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

void HeadlessHost::beforeKeyboardService(Machine&) {
  runDueSteps();
  const bool stop = devices_.stopRequested && devices_.stopRequested();
  if ((stop || (maxTimeClocks_ != 0 && machine_.clock().now() >= maxTimeClocks_)) &&
      machine_.keyboard().empty()) {
    machine_.keyboard().push(AltXKey);
    guardFired_ = true;
  }
}

void HeadlessHost::beforeMouseService(Machine&) {
  // A click is seen by exactly one status read; the read after it finds the button up.
  runDueSteps();
  if (mouseReadsSincePress_ >= 0 && ++mouseReadsSincePress_ == 2) {
    releaseMouse();
    finishStep();
    runDueSteps();
  }
}

void HeadlessHost::releaseMouse() {
  mouseReadsSincePress_ = -1;
  if (devices_.setMouse) devices_.setMouse(mouseX_, mouseY_, 0);
}

void HeadlessHost::finishStep() {
  ++next_;
  stepStarted_ = false;
}

void HeadlessHost::startStep() {
  stepStarted_ = true;
  stepStartClock_ = machine_.clock().now();
  std::visit(
      [this](const auto& step) {
        using Step = std::decay_t<decltype(step)>;
        if constexpr (std::is_same_v<Step, ClickStep>) {
          // Without a mouse no status read comes to see the click: it passes at once.
          if (!machine_.mouse().present()) return;
          mouseX_ = step.x;
          mouseY_ = step.y;
          mouseReadsSincePress_ = 0;
          if (devices_.setMouse) devices_.setMouse(step.x, step.y, step.buttons);
        } else if constexpr (std::is_same_v<Step, HoldStep>) {
          mouseX_ = step.x;
          mouseY_ = step.y;
          if (devices_.setMouse) devices_.setMouse(step.x, step.y, 1);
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
    if (!stepStarted_) startStep();
    const uint64_t elapsed = machine_.clock().now() - stepStartClock_;
    const ScriptStep& step = script_[next_];
    if (const auto* key = std::get_if<KeyStep>(&step)) {
      // One key at a time: the next waits until the program has read this one.
      if (!machine_.keyboard().empty()) return;
      machine_.keyboard().push(key->key);
    } else if (const auto* wait = std::get_if<WaitStep>(&step)) {
      if (elapsed < clocksFromSeconds(wait->seconds)) return;
    } else if (std::holds_alternative<ClickStep>(step)) {
      if (mouseReadsSincePress_ >= 0) return;  // finished by the status read that sees it
    } else if (const auto* hold = std::get_if<HoldStep>(&step)) {
      if (elapsed < clocksFromSeconds(hold->seconds)) return;
      releaseMouse();
    }
    finishStep();
  }
}

}  // namespace platform::host
