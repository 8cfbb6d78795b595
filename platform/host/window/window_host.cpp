#include "platform/host/window/window_host.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "platform/firmware/bios_keyboard.h"
#include "platform/hardware/adlib_card.h"
#include "platform/hardware/pit.h"
#include "platform/hardware/vga_adapter.h"
#include "platform/host/stop_signals.h"
#include "platform/host/window/display_connection.h"
#include "platform/host/window/key_translation.h"
#include "platform/machine.h"

namespace platform::host {

namespace {

using std::chrono::steady_clock;

// Window events are fetched at most this often while the program polls.
constexpr auto PumpInterval = std::chrono::milliseconds(2);

uint16_t buttonBit(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return mouse_button::Left;
    case SDL_BUTTON_RIGHT:
      return mouse_button::Right;
    default:
      return 0;
  }
}

// Standard error sent to /dev/null for the guard's lifetime.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDERR_FILENO);
      close(null);
    }
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

bool displayAvailable() {
  {
    // Display libraries that find no display of their kind say so on standard error; the user
    // gets PLOVEN's one line instead.
    const QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  }
  // Without a display SDL falls back to drivers that draw into memory only; they count only when
  // asked for by name.
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  const bool invisible =
      (driver == "offscreen" || driver == "dummy") && SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr;
  const bool available = !invisible && SDL_GetNumVideoDisplays() > 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return available;
}

WindowHost::WindowHost(Machine& machine, WindowOptions options)
    : machine_(machine),
      options_(std::move(options)),
      display_({options_.scale, options_.fullscreen}),
      mouse_(&machine.mouse()),
      timing_(options_.sampleRate, machine.clock().now()),
      quitFade_(options_.fadeSeconds) {
  std::unique_ptr<OplEmulator> chip = makeOplEmulator(options_.opl, options_.sampleRate);
  if (!chip) throw std::runtime_error("unknown OPL emulator " + options_.opl);
  // SIGINT and SIGTERM are the host's own (stop_signals.h), as in a headless run.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    throw std::runtime_error(std::string("cannot start the window system: ") + SDL_GetError());
  }
  const std::string_view videoDriver = SDL_GetCurrentVideoDriver();
  eventsWake_ = videoDriver != "dummy" && videoDriver != "offscreen";
  AdlibCard* card = machine_.adlibCard();
  if (card != nullptr) {
    std::string error;
    {
      // The sound libraries behind SDL say much on standard error when they find no device; the
      // user gets one line instead.
      const QuietStandardError quiet;
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        sound_ = SdlSoundDevice::open(
            options_.sampleRate, [this](std::span<int16_t> samples) { pull(samples); }, error);
      } else {
        error = SDL_GetError();
      }
    }
    if (!sound_) {
      // SDL would otherwise keep looking for sound cards once a second.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      std::fprintf(stderr, "ploven: no sound device (%s); playing on without sound\n",
                   error.c_str());
    }
  }
  // The lead covers the renderer's block, the samples the peak limit holds back, a pull of the
  // device and the main thread's lateness: the device then always finds its samples made.
  uint64_t lead = 0;
  if (sound_) {
    lead = SampleClock(options_.sampleRate, 0)
               .firstClockOf(SoundRenderer::BlockSamples + SoundPipeline::DelaySamples +
                             static_cast<uint64_t>(sound_->pullFrames())) +
           clocksFromMicroseconds(LatenessMilliseconds * 1000);
  }
  clock_ = std::make_unique<RealTimeClock>(machine_, wall_, lead);
  changesAtLastPoll_ = machine_.adapter() ? machine_.adapter()->changeCount() : 0;
  machine_.setMainProgramTime(this);
  machine_.setInputSource(this);
  if (card != nullptr) {
    if (sound_) {
      pipeline_ = std::make_unique<SoundPipeline>(std::move(chip), options_.gainDecibels, queue_,
                                                  timing_.origin());
      card->addListener(&pipeline_->renderer());
      quitFade_.attach(pipeline_.get());
    }
  }
  if (sound_) {
    clock_->followDevice(timing_.firstClockOf(static_cast<uint64_t>(sound_->pullFrames())) -
                         timing_.origin());
    keepTime();  // the device's first pull finds its samples
    sound_->start();
  }
}

WindowHost::~WindowHost() {
  if (sound_) sound_->stop();
  if (pipeline_) machine_.adlibCard()->removeListener(&pipeline_->renderer());
  machine_.setMainProgramTime(nullptr);
  machine_.setInputSource(nullptr);
  if (displayConnectionLost()) {
    // Closing the video would wait on the connection that has gone; the process ends soon.
    sound_.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  display_.close();
  SDL_Quit();
}

bool WindowHost::displayLost() const {
  return displayConnectionLost();
}

void WindowHost::pull(std::span<int16_t> samples) {
  const size_t taken = queue_.take(samples);
  if (taken < samples.size()) ++shortPulls_;
  clock_->deviceTook(timing_.firstClockOf(samplesTaken_ += taken));
}

void WindowHost::keepTime(int aheadMilliseconds) {
  clock_->catchUp(clocksFromMicroseconds(static_cast<uint64_t>(aheadMilliseconds) * 1000));
  makeSound();
}

void WindowHost::makeSound() {
  if (!pipeline_) return;
  pipeline_->renderer().keepUpWith(machine_.clock().now());
  followSilence();
}

void WindowHost::followSilence() {
  const bool silent = pipeline_->renderer().silentUntilNextWrite();
  if (!sound_->held()) {
    if (!silent || !queue_.waitingSilent()) return;
    sound_->hold();
    clock_->holdDevice(clocksFromMicroseconds(HeldAheadMilliseconds * 1000));
    return;
  }
  skipHeardSilence();
  if (silent) return;
  // The card sounds again: the device plays on from where real time stands, so the sound comes
  // at its own clock.
  clock_->releaseDevice(timing_.firstClockOf(samplesTaken_));
  sound_->release();
}

void WindowHost::skipHeardSilence() {
  const uint64_t heard = timing_.sampleAt(clock_->realTime());
  const uint64_t taken = samplesTaken_;
  if (heard <= taken) return;
  const size_t skipped = queue_.dropSilence(heard - taken);
  samplesTaken_ += skipped;
  silenceSkipped_ += skipped;
}

void WindowHost::bringRealTimeToInput() {
  if (!sound_ || !sound_->held()) return;
  // What the input brings is heard within the lead, as when the device plays: the silence the
  // clock ran ahead by is skipped.
  const uint64_t now = machine_.clock().now();
  if (now > clock_->limit()) clock_->deviceTook(now - clock_->leadClocks());
  skipHeardSilence();
}

void WindowHost::spend(Machine&, uint64_t clocks) {
  clock_->spendFromMainProgram(clocks);
  makeSound();
  pumpIfDue();
}

void WindowHost::beforeKeyboardService(Machine&) {
  pumpIfDue();
  polledSinceStartClick_ = true;
  // One keyboard poll per pass of the main loop: a pass that drew nothing and got no input found
  // nothing to do, and the next may as well wait a little.
  const uint64_t changes = machine_.adapter() ? machine_.adapter()->changeCount() : 0;
  const bool idle =
      changes == changesAtLastPoll_ && !inputSinceLastPoll_ && machine_.keyboard().empty();
  changesAtLastPoll_ = changes;
  // An interrupt may have left something for the program to find on its next look.
  const uint64_t interrupts = machine_.interruptsTaken();
  const bool interrupted = interrupts != interruptsAtLastPoll_;
  interruptsAtLastPoll_ = interrupts;
  inputSinceLastPoll_ = false;
  idlePasses_ = idle ? idlePasses_ + 1 : 0;
  if (!idle || machine_.cpu().held()) return;
  // What the passes before drew is shown before the wait, not after it.
  const bool frameDeferred = updateWindow();
  if (pipeline_ && sound_->held()) {
    if (!interrupted) waitWhileHeld(frameDeferred);
    return;
  }
  if (pipeline_) {
    waitForNextBlock(frameDeferred);
    return;
  }
  // Without sound, a program that has found nothing to do for a while (waiting for Enter) waits
  // longer, and input wakes it at once; one that plays finds something every few passes and only
  // naps, as asking the window system for events costs more than the nap.
  if (idlePasses_ > ShortIdlePasses) {
    waitForEvent(LongIdleWaitMilliseconds);
    pump(false);
  } else {
    keepTime(ShortIdleWaitMilliseconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(ShortIdleWaitMilliseconds));
    pump(true);
  }
}

bool WindowHost::waitEvent(SDL_Event& event, int milliseconds) {
  const bool lost = displayConnectionLost();
  if (!lost && eventsWake_ && display_.isOpen()) {
    return SDL_WaitEventTimeout(&event, milliseconds) != 0;
  }
  // No window system to wait on (or SDL would look every millisecond, without a window or on a
  // video driver that cannot wait): the events already queued, else a nap.
  if (!lost) SDL_PumpEvents();
  if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return false;
}

void WindowHost::waitForEvent(int milliseconds) {
  const auto until = steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - steady_clock::now()).count();
    if (left <= 0) return;
    const int nap = static_cast<int>(std::min<int64_t>(left, LongNapMilliseconds));
    keepTime(nap);
    SDL_Event event;
    if (waitEvent(event, nap)) {
      handle(event);
      return;
    }
  }
}

void WindowHost::waitForNextBlock(bool frameDeferred) {
  // Until the next block is due only input needs the program: the interrupts of the stretch run
  // at their own clocks when the clock moves on, and the device has its samples meanwhile.
  keepTime();
  const uint64_t due = pipeline_->renderer().nextBlockClock();
  const uint64_t reached = clock_->limit();
  const uint64_t clocks = due > reached ? std::min<uint64_t>(due - reached, PitClockHz) : 0;
  // Whole milliseconds, rounded up: the lead's lateness covers the part of one.
  auto milliseconds = static_cast<int64_t>((clocks * 1000 + PitClockHz - 1) / PitClockHz);
  if (frameDeferred) milliseconds = untilFrame(milliseconds);
  const int timeout = static_cast<int>(std::clamp<int64_t>(milliseconds, 1, LongNapMilliseconds));
  SDL_Event event;
  if (waitEvent(event, timeout)) handle(event);
  keepTime();
  pump(false);
}

void WindowHost::waitWhileHeld(bool frameDeferred) {
  const uint64_t now = machine_.clock().now();
  const uint64_t furthest =
      clock_->limit() + clocksFromMicroseconds(uint64_t{HeldAheadMilliseconds} * 1000);
  const uint64_t expiry = machine_.pit().nextExpiry();
  if (expiry <= furthest) {
    // The passes before the expiry would find what this one found; the next poll takes it.
    if (expiry > now + 1) machine_.advanceTo(expiry - 1);
    makeSound();
    return;
  }
  if (furthest > now) {
    machine_.advanceTo(furthest);
    makeSound();
  }
  // Nothing is due before the clock: wait for input until the lead comes up to it (an interrupt
  // after it may make a sound that must be made before the device needs it).
  const uint64_t clock = machine_.clock().now();
  const uint64_t limit = clock_->limit();
  const uint64_t clocks = clock > limit ? clock - limit : 0;
  auto milliseconds = static_cast<int64_t>(clocks * 1000 / PitClockHz);
  if (frameDeferred) milliseconds = untilFrame(milliseconds);
  const int timeout = static_cast<int>(std::clamp<int64_t>(milliseconds, 1, HeldAheadMilliseconds));
  SDL_Event event;
  if (waitEvent(event, timeout)) handle(event);
  makeSound();
  pump(false);
}

int64_t WindowHost::untilFrame(int64_t milliseconds) const {
  const auto untilFrame =
      std::chrono::ceil<std::chrono::milliseconds>(nextFrame_ - steady_clock::now());
  return std::min<int64_t>(milliseconds, untilFrame.count());
}

void WindowHost::beforeMouseService(Machine&) {
  pumpIfDue();
  const bool userIdle = buttons_.buttons() == 0 && !buttons_.releaseWaiting();
  if (nextStartClick_ < options_.startClicks.size() && userIdle) {
    if (startClickPressed_) {
      // The read before saw the click: it is let go for this one.
      mouse_->setButtons(0);
      startClickPressed_ = false;
      polledSinceStartClick_ = false;
      ++nextStartClick_;
      return;
    }
    if (polledSinceStartClick_) {
      const WindowOptions::Click& click = options_.startClicks[nextStartClick_];
      mouse_->setPosition({static_cast<int16_t>(click.x), static_cast<int16_t>(click.y)});
      mouse_->setButtons(click.buttons);
      startClickPressed_ = true;
      return;
    }
  }
  mouse_->setButtons(buttons_.beforeRead());
}

void WindowHost::pumpIfDue() {
  // A stretch of the program with interrupts disabled is short; the window can wait for it.
  if (machine_.cpu().held() || steady_clock::now() < nextPump_) return;
  pump(true);
}

void WindowHost::pump(bool fetch) {
  nextPump_ = steady_clock::now() + PumpInterval;
  if (!stopTaken_ && (stopSignal() != 0 || displayConnectionLost())) {
    // The run ends as Alt-X ends it, with its fade and complete files; a window system that has
    // gone is drawn on no more.
    stopTaken_ = true;
    askToQuit();
    if (displayConnectionLost()) {
      windowFailed_ = true;
      display_.abandon();
    }
  }
  if (fetch && !displayConnectionLost()) SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(event);
  if (altXPending_ && quitFade_.due(machine_.clock().now()) && machine_.keyboard().push(AltXKey)) {
    altXPending_ = false;
  }
  followMoveRequest();
  updateWindow();
}

void WindowHost::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      askToQuit();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) askToQuit();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) display_.repaint();
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        display_.resized();
        shownChanges_ = ~uint64_t{0};
        nextFrame_ = {};
      }
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && buttons_.buttons() != 0) {
        buttons_.clear();
        mouse_->setButtons(0);
        inputSinceLastPoll_ = true;
      }
      break;
    case SDL_KEYDOWN:
      if (event.key.keysym.sym == SDLK_c && (event.key.keysym.mod & KMOD_CTRL) != 0 &&
          (event.key.keysym.mod & KMOD_ALT) == 0) {
        // Ctrl-C in the window stops the run as it does in the terminal (the program has no use
        // for the key): the run ends as Alt-X ends it, with exit code 130.
        requestStop(SIGINT);
        break;
      }
      if (const auto key = biosKeyFromSdl(event.key.keysym.sym, event.key.keysym.mod)) {
        bringRealTimeToInput();
        if (*key == AltXKey && options_.fadeSeconds > 0) {
          if (event.key.repeat == 0) askToQuit();  // a key held down is one Alt-X
        } else {
          // A full buffer drops the key, as the PC does with a beep.
          machine_.keyboard().push(*key);
        }
        inputSinceLastPoll_ = true;
      }
      break;
    case SDL_MOUSEMOTION: {
      const Point at = pictureToDriver(display_.modePixelAt({event.motion.x, event.motion.y}));
      mouse_->setPosition({static_cast<int16_t>(at.x), static_cast<int16_t>(at.y)});
      inputSinceLastPoll_ = true;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const uint16_t bit = buttonBit(event.button.button);
      if (bit == 0) break;
      bringRealTimeToInput();
      const uint16_t held =
          event.type == SDL_MOUSEBUTTONDOWN ? buttons_.press(bit) : buttons_.release(bit);
      const Point at = pictureToDriver(display_.modePixelAt({event.button.x, event.button.y}));
      mouse_->setPosition({static_cast<int16_t>(at.x), static_cast<int16_t>(at.y)});
      mouse_->setButtons(held);
      inputSinceLastPoll_ = true;
      break;
    }
    default:
      break;
  }
}

void WindowHost::askToQuit() {
  altXPending_ = true;
  quitFade_.request(machine_.clock().now());
}

Point WindowHost::pictureToDriver(Point picturePixel) const {
  const MousePosition screen = mouse_->screenSize();
  if (pictureSize_.width <= 0 || pictureSize_.height <= 0) return picturePixel;
  return {picturePixel.x * screen.x / pictureSize_.width,
          picturePixel.y * screen.y / pictureSize_.height};
}

Point WindowHost::driverToPicture(MousePosition position) const {
  const MousePosition screen = mouse_->screenSize();
  if (screen.x <= 0 || screen.y <= 0) return {position.x, position.y};
  return {position.x * pictureSize_.width / screen.x, position.y * pictureSize_.height / screen.y};
}

void WindowHost::followMoveRequest() {
  const std::optional<MousePosition> request = mouse_->takeMoveRequest();
  if (!request || !display_.isOpen()) return;
  // Motion from before the move must not take the pointer back.
  SDL_FlushEvent(SDL_MOUSEMOTION);
  display_.movePointerTo(driverToPicture(*request));
}

bool WindowHost::updateWindow() {
  VgaAdapter* adapter = machine_.adapter();
  if (adapter == nullptr) return false;
  if (!adapter->graphicsMode()) {
    // Text mode at the end of the run: the terminal shows what the program prints.
    if (display_.isOpen() && !displayConnectionLost()) display_.close();
    tracker_ = {};
    pictureSize_ = {};
    shownChanges_ = ~uint64_t{0};
    return false;
  }
  if (windowFailed_) return false;
  pictureSize_ = {adapter->crtc().visibleColumns() * 8, adapter->crtc().visibleLines()};
  const uint64_t changes = adapter->changeCount();
  std::optional<MousePosition> cursor;
  if (mouse_->cursorVisible()) cursor = mouse_->position();
  if (changes == shownChanges_ && cursor == shownCursor_ && display_.isOpen()) return false;
  const auto now = steady_clock::now();
  if (now < nextFrame_) return true;

  std::optional<Point> tip;
  if (cursor) tip = driverToPicture(*cursor);
  const std::vector<Rect> changed = tracker_.update(*adapter, tip);
  if (!display_.show(tracker_.picture(), changed)) {
    windowFailed_ = true;
    return false;
  }
  shownChanges_ = changes;
  shownCursor_ = cursor;
  nextFrame_ = now + display_.frameTime();
  return false;
}

}  // namespace platform::host
