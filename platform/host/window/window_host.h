#pragma once
// The window host: the emulated PC in an SDL2 window, with sound, keyboard and mouse. The main
// thread runs the machine: the main program's polls move the clock in real time (a lead ahead of
// the sound device, see RealTimeClock), take IRQ 0 on the way and make the sound into the queue
// that the device's callback takes it from; they pump the window's events and show the adapter's
// picture when it changed (at most once per display frame); a pass of the program that found
// nothing to do lets the main thread wait a little, the clock moved ahead by as long first. In a
// silence the sound device is held and the main thread wakes about five times a second.
//
// SIGINT, SIGTERM and SIGHUP, once the host program catches them (stop_signals.h), Ctrl-C pressed
// in the window (taken as SIGINT) and a lost connection to the window system end the run as Alt-X
// ends it, as in a headless run. With a fade (--fade) each of them, the Alt-X key and closing the
// window fade the sound out first (QuitFade); a second one ends the wait.
//
// Use: build the machine, create the host on the main thread (it attaches itself to the machine
// and starts the sound), run the program, let the host go before the machine.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/firmware/mouse_driver.h"
#include "platform/host/button_latch.h"
#include "platform/host/quit_fade.h"
#include "platform/host/window/picture_tracker.h"
#include "platform/host/window/real_time_clock.h"
#include "platform/host/window/sound_device.h"
#include "platform/host/window/window_display.h"
#include "platform/host_interface.h"
#include "platform/output/opl_emulator.h"
#include "platform/output/sample_queue.h"
#include "platform/output/sound_pipeline.h"

union SDL_Event;

namespace platform::host {

struct WindowOptions {
  std::optional<int> scale;  // unset: 2, smaller when the display is small
  bool fullscreen = false;
  uint32_t sampleRate = 44'100;
  std::string opl = std::string(DefaultOplEmulator);  // the OPL emulator, by its option name
  double gainDecibels = 0;                            // --gain
  double fadeSeconds = 0;                             // --fade: Alt-X waits for the fade
  // Clicks of the program's mouse made for the user once the program reads its input (--mute and
  // --solo), each at a position of the mouse driver: x, y and the buttons.
  struct Click {
    int x;
    int y;
    uint16_t buttons;
  };
  std::vector<Click> startClicks;
};

// True when a window can be opened here (SDL finds a video driver and a display).
bool displayAvailable();

class WindowHost final : public MainProgramTime, public InputSource {
 public:
  // A pass that found nothing to do waits for what is due next, or until a window event comes.
  // With sound, that is the renderer's next block: the wait lasts until the clock's limit reaches
  // the block's end (at most LongNapMilliseconds), so the block is made just as the lead requires
  // and the clock runs no further ahead than the lead. Without sound, a pass naps
  // ShortIdleWaitMilliseconds; after ShortIdlePasses such passes in a row, it waits the longer
  // time, in naps of at most LongNapMilliseconds. Before each nap the clock moves as far ahead as
  // the nap lasts.
  static constexpr int ShortIdleWaitMilliseconds = 8;
  static constexpr int LongIdleWaitMilliseconds = 50;
  static constexpr int LongNapMilliseconds = 25;
  static constexpr int ShortIdlePasses = 8;
  // Once the output is silence until the card's next write and the device has played every sound
  // made, the device is held: its thread sleeps, and real time runs on with the wall clock. The
  // clock then runs up to HeldAheadMilliseconds further ahead than the lead: a pass that finds
  // nothing to do moves it over the passes up to the next timer expiry at once (the pass in which
  // the expiry falls is run, as in a headless run), and once none is due before that far ahead,
  // waits for input until the lead comes up to the clock. So the main thread wakes about five
  // times a second whatever the timer's rate, a write an interrupt makes in the silence still
  // sounds at its own clock (the device plays again as soon as the renderer leaves its silence),
  // and a key or a click is heard within the lead: the held device skips the silence up to where
  // the clock stands.
  static constexpr int HeldAheadMilliseconds = 200;
  // How late the main thread may wake after a nap, or be held up by the program's own work,
  // before the device runs short.
  static constexpr int LatenessMilliseconds = 5;

  // Attaches itself to the machine and starts the sound. Throws std::runtime_error when SDL's
  // video cannot start or the OPL emulator is unknown.
  WindowHost(Machine& machine, WindowOptions options);
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;
  ~WindowHost() override;

  bool soundAudible() const { return sound_ != nullptr; }
  // Pulls of the device that found fewer samples waiting than they asked for.
  uint64_t shortPulls() const { return shortPulls_.load(); }
  // Samples the device has taken since the start, with the silence it skipped while held.
  uint64_t samplesTaken() const { return samplesTaken_.load(); }
  // The silence the device skipped while held.
  uint64_t silenceSkipped() const { return silenceSkipped_; }
  bool windowOpen() const { return display_.isOpen(); }
  // Whether the connection to the window system was lost (display_connection.h).
  bool displayLost() const;

  void spend(Machine& machine, uint64_t clocks) override;
  void beforeKeyboardService(Machine& machine) override;
  void beforeMouseService(Machine& machine) override;

 private:
  // On the device's thread.
  void pull(std::span<int16_t> samples);
  // Moves the clock to real time plus the lead (and `aheadMilliseconds` more, before a nap of that
  // length) and makes the sound it passed.
  void keepTime(int aheadMilliseconds = 0);
  void makeSound();
  // Holds the device once all it would still play is silence, and lets it go at the next sound.
  void followSilence();
  // While the device is held, the silence that real time has passed counts as taken.
  void skipHeardSilence();
  // Input while the device is held: real time moves on to the clock less the lead.
  void bringRealTimeToInput();
  // SDL_WaitEventTimeout, but for a window system that has gone.
  bool waitEvent(SDL_Event& event, int milliseconds);
  // Waits up to `milliseconds` for a window event, in naps that keep the sound going.
  void waitForEvent(int milliseconds);
  // Waits for a window event until the renderer's next block is due (or, when a changed picture
  // waits for its frame, until that frame), then makes the sound up to there.
  void waitForNextBlock(bool frameDeferred);
  // An idle pass while the device is held (see HeldAheadMilliseconds).
  void waitWhileHeld(bool frameDeferred);
  // Milliseconds until the next frame of the display, at most `milliseconds`.
  int64_t untilFrame(int64_t milliseconds) const;
  void pumpIfDue();
  // Handles the window's events (fetching new ones from the window system when `fetch`), then
  // shows the picture if it changed.
  void pump(bool fetch);
  void handle(const SDL_Event& event);
  // An Alt-X of the host's making, handed to the program once the fade allows.
  void askToQuit();
  // Shows the picture if it changed; true when a change waits for the next frame of the display.
  bool updateWindow();
  void followMoveRequest();
  Point pictureToDriver(Point picturePixel) const;
  Point driverToPicture(MousePosition position) const;

  Machine& machine_;
  WindowOptions options_;
  SampleQueue queue_;                        // the samples made until the device takes them
  std::unique_ptr<SoundPipeline> pipeline_;  // none without a card or without a sound device
  SteadyWallClock wall_;
  std::unique_ptr<RealTimeClock> clock_;
  WindowDisplay display_;
  std::unique_ptr<SdlSoundDevice> sound_;
  MouseDriver* mouse_ = nullptr;

  // The device thread's own: the samples it has taken since the start, counted from the clock
  // then.
  SampleClock timing_;
  std::atomic<uint64_t> samplesTaken_ = 0;
  std::atomic<uint64_t> shortPulls_ = 0;
  uint64_t silenceSkipped_ = 0;
  // Whether SDL_WaitEventTimeout sleeps until an event on this video driver (an open window
  // given), rather than looking every millisecond.
  bool eventsWake_ = false;

  std::chrono::steady_clock::time_point nextPump_{};
  std::chrono::steady_clock::time_point nextFrame_{};
  bool windowFailed_ = false;
  uint64_t shownChanges_ = ~uint64_t{0};
  std::optional<MousePosition> shownCursor_;
  PictureTracker tracker_;
  Size pictureSize_;  // the visible area of the current graphics mode

  uint64_t changesAtLastPoll_ = 0;
  uint64_t interruptsAtLastPoll_ = 0;
  int idlePasses_ = 0;
  bool inputSinceLastPoll_ = false;
  QuitFade quitFade_;
  bool altXPending_ = false;
  // The start clicks: the next one, whether a read has seen it pressed, and whether the program's
  // main loop has polled the keyboard since the last one was let go (a click made while the
  // program waits for the release of the one before would be taken for that one).
  size_t nextStartClick_ = 0;
  bool startClickPressed_ = false;
  bool polledSinceStartClick_ = false;
  bool stopTaken_ = false;  // a stop signal or a lost display has asked for Alt-X
  ButtonLatch buttons_;
};

}  // namespace platform::host
