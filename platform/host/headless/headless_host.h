#pragma once
// The headless host: no window and no sound device. The clock runs in virtual time, moved only by
// the main program's polls and port reads, so every wait of the program ends and a song plays in
// a fraction of its length. Input comes from a key script, whose steps are carried out when the
// program next asks the keyboard or the mouse, so a screenshot never shows a half-drawn picture;
// a guard presses Alt-X after a set time, and so does a request to stop (a signal). With --fade
// the script's and a signal's Alt-X wait for the sound to fade out (QuitFade).
//
// Waiting costs nothing: a pass of the main loop that found nothing to do (no key, no input, no
// change of the picture, no write to the card, no interrupt but those whose handler said they
// leave nothing new, and as long as the pass before) is followed by as many more as fit before the
// machine's next event (a timer expiry, past those the timer's owner foretells will leave nothing
// new; the end of a script step; the guard): the clock moves over them at once, by whole passes, so
// every later pass starts on the clock it would have. A loop that only watches memory
// (MainProgramCost::MemoryPoll) moves to just before the next event likewise. Every interrupt is
// still taken at its exact count; the machine hands a run of the quiet ones to the timer's owner
// in one call (quiet_timer_interrupts.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/button_latch.h"
#include "platform/host/headless/key_script.h"
#include "platform/host/quit_fade.h"
#include "platform/host_interface.h"

namespace platform::host {

// What the script's mouse steps and screenshots reach; the host's owner connects them.
struct HeadlessDevices {
  // Where the script's mouse goes; unset, the machine's mouse driver gets it.
  std::function<void(int x, int y, uint16_t buttons)> setMouse;
  std::function<void(const std::string& file)> takeScreenshot;
  // Called whenever the clock has moved, so a renderer can keep up with it.
  std::function<void()> afterTimePassed;
  // Asked at every keyboard call: true once the run should end as by Alt-X (a signal came).
  std::function<bool()> stopRequested;
  // Where the script's Alt-X and a signal's wait for the sound's fade (--fade); none: they go at
  // once. The guard's never waits: its fade comes before it.
  QuitFade* quitFade = nullptr;
};

class HeadlessHost final : public MainProgramTime, public InputSource {
 public:
  static constexpr double DefaultMaxTimeSeconds = 600;
  // A render keeps going for the longest songs; an endless list still ends.
  static constexpr double DefaultRenderMaxTimeSeconds = 3 * 3600;

  // `maxTimeSeconds` 0 turns the guard off.
  HeadlessHost(Machine& machine, std::vector<ScriptStep> script, double maxTimeSeconds,
               HeadlessDevices devices);
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;
  ~HeadlessHost() override;

  void spend(Machine& machine, uint64_t clocks) override;
  void charge(Machine& machine, MainProgramCost cost) override;
  std::optional<uint64_t> chargeAtOnce(Machine& machine, MainProgramCost cost, int count) override;
  void beforeKeyboardService(Machine& machine) override;
  void beforeMouseService(Machine& machine) override;

  // Steps after the ones given at the start, carried out when those are done.
  void addStep(ScriptStep step);
  // The guard's time from the start of the run; 0 turns it off.
  void setMaxTime(double seconds);

  bool scriptFinished() const { return next_ >= script_.size(); }
  // Whether the guard has pressed Alt-X.
  bool guardFired() const { return guardFired_; }

 private:
  void runDueSteps();
  void startStep();
  void finishStep();
  void moveMouse(int x, int y, uint16_t buttons);
  // Whether an Alt-X of the script's or of a signal may reach the program now; the first ask
  // starts the fade it waits for.
  bool altXMayGo();
  // The first clock at which something may happen that the program would see.
  uint64_t nextEvent() const;
  // Whether anything the program could see changed since the last look, and the look taken now.
  bool somethingHappened();
  void moveOverIdlePasses();
  void moveTo(uint64_t clock);

  Machine& machine_;
  std::vector<ScriptStep> script_;
  size_t next_ = 0;
  bool stepStarted_ = false;
  uint64_t stepStartClock_ = 0;
  ButtonLatch buttons_;
  int mouseX_ = 0;
  int mouseY_ = 0;
  uint64_t maxTimeClocks_ = 0;  // 0: no guard
  bool guardFired_ = false;
  HeadlessDevices devices_;

  // What the last look saw, to tell an idle pass or an idle loop.
  uint64_t seenChanges_ = 0;
  uint64_t seenWrites_ = 0;
  uint64_t seenInterrupts_ = 0;
  bool inputGiven_ = false;  // a key or a mouse change from the script since the last look
  // A key of the script, or a click or hold it has let go, that the program's main loop may still
  // be handling: a click or a hold after it waits for the loop's next keyboard poll that finds no
  // key waiting. A click wins over a key read in the same pass, and a click let go is followed by
  // the program's wait for the button's release, which would take the next click for its own.
  bool inputUnseen_ = false;
  uint64_t lastPollClock_ = 0;
  uint64_t lastPassClocks_ = 0;
  bool polledMemoryLast_ = false;
};

}  // namespace platform::host
