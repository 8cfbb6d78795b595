// The window host on SDL's dummy video and sound drivers: keys and mouse from window events into
// the BIOS and the mouse driver, the window's life from the first graphics mode to text mode, the
// sound pulls that drive the clock, and the main thread sleeping through idle passes.
#include "platform/host/window/window_host.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/machine.h"

namespace platform::host {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Holds a new machine for each test. The tests build the host themselves, as a local, so that it
// is destroyed before the machine it refers to and so that a test can change hints or options
// first.
class WindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL consults the hints when it opens its drivers, so they are set before any host exists.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  }

  // Function 0 of interrupt 0x10 takes the mode in AL; widening the 8-bit mode leaves AH at 0,
  // which selects that function.
  void setMode(uint8_t mode) {
    Registers registers;
    registers.ax = mode;
    machine.interrupt(0x10, registers);
  }

  // Asks with function 1, which sets the zero flag when no key is waiting, and only then takes the
  // key with function 0, which would otherwise wait for one. An empty KeyStroke means no key. AL
  // carries the character, AH the scan code.
  KeyStroke readKey() {
    Registers registers;
    registers.ax = 0x0100;
    machine.interrupt(0x16, registers);
    if (registers.zero) return {};
    registers.ax = 0x0000;
    machine.interrupt(0x16, registers);
    return {static_cast<uint8_t>(registers.ax), static_cast<uint8_t>(registers.ax >> 8)};
  }

  // One pass of a program's main loop, a little after the last, so that the host looks at the
  // window's events again.
  KeyStroke pass() {
    std::this_thread::sleep_for(milliseconds(2));
    return readKey();
  }

  static void pushKey(SDL_Keycode key, uint16_t modifiers) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.mod = modifiers;
    // SDL copies the event into its queue, so the local one may go out of scope.
    SDL_PushEvent(&event);
  }

  Machine machine;
};

TEST_F(WindowHostTest, WindowKeysReachTheBiosAsKeyPairs) {
  WindowHost host(machine, {});
  pushKey(SDLK_RETURN, KMOD_NONE);
  pushKey('x', KMOD_LALT);
  pushKey(SDLK_LSHIFT, KMOD_LSHIFT);  // gives no key
  pushKey(SDLK_F1, KMOD_NONE);
  // Keys come out in the order pushed: Enter as character 0x0D with scan code 0x1C, then Alt-X and
  // F1 with character 0 and only a scan code. The last read finds nothing, as Shift left no entry.
  EXPECT_EQ(readKey(), (KeyStroke{0x0D, 0x1C}));
  EXPECT_EQ(readKey(), (KeyStroke{0, 0x2D}));
  EXPECT_EQ(readKey(), (KeyStroke{0, 0x3B}));
  EXPECT_EQ(readKey(), (KeyStroke{}));
}

TEST_F(WindowHostTest, ClosingTheWindowActsAsAltX) {
  WindowHost host(machine, {});
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(readKey(), (KeyStroke{0, 0x2D}));
}

TEST_F(WindowHostTest, TheWindowOpensWithGraphicsAndClosesWithTextMode) {
  WindowHost host(machine, {});
  pass();
  EXPECT_FALSE(host.windowOpen()) << "no window while the program is in text mode";
  setMode(0x12);
  pass();
  EXPECT_TRUE(host.windowOpen());
  setMode(0x03);
  pass();
  EXPECT_FALSE(host.windowOpen()) << "text mode at the end closes it";
}

TEST_F(WindowHostTest, MouseEventsBecomeTheDriversStateInModePixels) {
  WindowHost host(machine, {.scale = 1});
  setMode(0x10);  // 640 x 350, shown 640 x 480
  pass();
  ASSERT_TRUE(host.windowOpen());
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 320;
  motion.motion.y = 479;
  SDL_PushEvent(&motion);
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = SDL_BUTTON_RIGHT;
  press.button.x = 320;
  press.button.y = 479;
  SDL_PushEvent(&press);
  pass();
  // At scale 1 the window is 640 x 480, so only y is converted: 479 * 350 / 480 = 349, the last
  // row of the mode.
  EXPECT_EQ(machine.mouse().position(), (MousePosition{320, 349}));
  EXPECT_EQ(machine.mouse().buttons(), mouse_button::Right);
  // The copy keeps the button and position of the press; only the type differs.
  SDL_Event release = press;
  release.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&release);
  pass();
  EXPECT_EQ(machine.mouse().buttons(), 0);
}

TEST_F(WindowHostTest, SoundPullsMoveTheClockInRealTime) {
  WindowHost host(machine, {});
  const auto start = steady_clock::now();
  // The test never advances the clock itself, it only waits for a tenth of a second to appear on
  // it. The two-second limit turns a stalled clock into a failure instead of a hang.
  while (machine.clock().now() < clocksFromMicroseconds(100'000) &&
         steady_clock::now() - start < milliseconds(2000)) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_GE(machine.clock().now(), clocksFromMicroseconds(100'000));
  EXPECT_LT(steady_clock::now() - start, milliseconds(2000));
}

TEST_F(WindowHostTest, WithoutASoundDeviceTheClockStillRuns) {
  // Replaces the hint from SetUp, which works only because the host is not built yet.
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "no-such-driver");
  // Capturing spans just the host's construction, where the single line of complaint is expected.
  testing::internal::CaptureStderr();
  WindowHost host(machine, {});
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(host.soundAudible());
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  std::this_thread::sleep_for(milliseconds(100));
  // Half of the time slept is enough, which leaves room for a slow start.
  EXPECT_GT(machine.clock().now(), clocksFromMicroseconds(50'000));
}

TEST_F(WindowHostTest, IdlePassesSleep) {
  WindowHost host(machine, {});
  const auto start = steady_clock::now();
  int passes = 0;
  while (steady_clock::now() - start < milliseconds(200)) {
    readKey();
    ++passes;
  }
  // 200 passes in 200 milliseconds would be one per millisecond; a loop that never slept would
  // make far more.
  EXPECT_LT(passes, 200) << "a pass that finds nothing to do waits for the next event a little";
}

}  // namespace
}  // namespace platform::host
