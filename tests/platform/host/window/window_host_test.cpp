// The window host on SDL's dummy video and sound drivers: keys and mouse from window events into
// the BIOS and the mouse driver, the window's life from the first graphics mode to text mode, the
// main program's polls moving the clock in real time, the device's sound, and the main thread
// sleeping through idle passes.
#include "platform/host/window/window_host.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/firmware/bios_data_area.h"
#include "platform/firmware/dos.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/firmware/key_codes.h"
#include "platform/hardware/adlib_card.h"
#include "platform/hardware/pic.h"
#include "platform/hardware/pit.h"
#include "platform/machine.h"
#include "platform/output/sample_queue.h"
#include "platform/output/sound_pipeline.h"
#include "platform/output/sound_renderer.h"
#include "platform/registers.h"
#include "tests/support/scratch_folder.h"

namespace platform::host {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

class WindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  }

  void setMode(uint8_t mode) {
    Registers registers;
    registers.ax = mode;
    machine.interrupt(0x10, registers);
  }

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

  // The mouse driver's status as the program reads it, a little after the last look.
  Registers mouseStatus() {
    std::this_thread::sleep_for(milliseconds(3));
    Registers registers;
    registers.ax = mouse_function::GetStatus;
    machine.interrupt(MouseDriver::Vector, registers);
    return registers;
  }

  static void pushMouse(uint32_t type, uint8_t button, int x, int y) {
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
      event.motion.x = x;
      event.motion.y = y;
    } else {
      event.button.button = button;
      event.button.x = x;
      event.button.y = y;
    }
    SDL_PushEvent(&event);
  }

  static void pushKey(SDL_Keycode key, uint16_t modifiers) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.mod = modifiers;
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

// With a fade the Alt-X key, held or not, reaches the program once the fade has run its length of
// the machine's time; pressed again, or the window closed, it goes at once.
TEST_F(WindowHostTest, WithAFadeAltXWaitsForTheFadeUnlessAskedAgain) {
  constexpr double Fade = 0.3;
  const auto altXAfter = [this](const std::vector<SDL_Event>& again) {
    SetUp();  // the last host's SDL_Quit cleared the drivers' hints
    WindowOptions options;
    options.fadeSeconds = Fade;
    WindowHost host(machine, options);
    EXPECT_TRUE(host.soundAudible()) << "the fade lowers the sound";
    const uint64_t pressed = machine.clock().now();
    pushKey('x', KMOD_LALT);
    // The key, then the rest once the first press has been taken.
    while (machine.clock().now() - pressed < clocksFromSeconds(Fade / 3)) {
      EXPECT_EQ(pass(), (KeyStroke{})) << "too soon";
    }
    for (SDL_Event event : again) SDL_PushEvent(&event);
    const auto start = steady_clock::now();
    while (pass() != KeyStroke{0, 0x2D}) {
      if (steady_clock::now() - start > milliseconds(3000)) return ~uint64_t{0};
    }
    return machine.clock().now() - pressed;
  };
  SDL_Event held{};
  held.type = SDL_KEYDOWN;
  held.key.keysym.sym = 'x';
  held.key.keysym.mod = KMOD_LALT;
  held.key.repeat = 1;
  const uint64_t waited = altXAfter({held, held});
  EXPECT_GE(waited, clocksFromSeconds(Fade));
  EXPECT_LT(waited, clocksFromSeconds(Fade + 0.2));
  SDL_Event pressedAgain = held;
  pressedAgain.key.repeat = 0;
  SDL_Event closed{};
  closed.type = SDL_QUIT;
  for (const SDL_Event& again : {pressedAgain, closed}) {
    EXPECT_LT(altXAfter({again}), clocksFromSeconds(Fade * 2 / 3)) << again.type;
  }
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
  WindowOptions options;
  options.scale = 1;
  WindowHost host(machine, options);
  setMode(0x10);  // 640 x 350, shown 640 x 480
  pass();
  ASSERT_TRUE(host.windowOpen());
  pushMouse(SDL_MOUSEMOTION, 0, 320, 479);
  pushMouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 320, 479);
  const Registers held = mouseStatus();
  EXPECT_EQ(held.cx, 320);
  EXPECT_EQ(held.dx, 349) << "the bottom row of the window is the mode's last";
  EXPECT_EQ(held.bx, mouse_button::Right);
  pushMouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 320, 479);
  EXPECT_EQ(mouseStatus().bx, 0);

  // A click quicker than a pass: pressed and released before the program looks.
  pushMouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10);
  pushMouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 10);
  EXPECT_EQ(mouseStatus().bx, mouse_button::Left) << "the program still sees the click";
  EXPECT_EQ(mouseStatus().bx, 0) << "and the release at its next look";
}

TEST_F(WindowHostTest, ThePollsMoveTheClockInRealTime) {
  // Silent from the start, so the device is soon held and the clock runs ahead by the lead and
  // the held run-ahead, but no further.
  WindowHost host(machine, {});
  constexpr int Target = 700;
  const auto start = steady_clock::now();
  while (machine.clock().now() < clocksFromMicroseconds(Target * 1000) &&
         steady_clock::now() - start < milliseconds(3000)) {
    pass();
  }
  EXPECT_GE(machine.clock().now(), clocksFromMicroseconds(Target * 1000));
  const auto ahead = milliseconds(WindowHost::HeldAheadMilliseconds + 60);
  EXPECT_GT(steady_clock::now() - start, milliseconds(Target) - ahead)
      << "not much faster than real time";
  EXPECT_LT(steady_clock::now() - start, milliseconds(3000));
  EXPECT_GT(host.silenceSkipped(), 0u) << "the device was held";
}

// Keeps every write the card hands over, as an offline render would get them.
class WriteLog final : public OplWriteListener {
 public:
  void onOplWrite(const OplWrite& write) override { writes.push_back(write); }
  std::vector<OplWrite> writes;
};

// What the timer interrupt plays, a hundred times a second: a note on every odd tick and off on
// every even one, on the ticks of each stretch (first and last), until tick `end`; between two
// stretches both operators are at their least level, so that every chip falls silent.
struct Score {
  std::string_view name;
  std::vector<std::pair<int, int>> stretches;
  int end;
  uint8_t sustainRelease;  // of both operators
  uint8_t depth;           // of the tremolo and the vibrato (BDh)
  bool held;               // whether the device is held in a silence of it
};

void PrintTo(const Score& score, std::ostream* out) {
  *out << score.name;
}

const Score Scores[] = {
    {"Playing", {{1, 50}}, 50, 0x77, 0xC0, false},
    // Most of a second of silence once the notes have died away: the device is held, and plays
    // again for the second stretch, which an interrupt starts in the silence. The run ends while
    // the last note still sounds, before a second hold.
    {"WithSilence", {{1, 10}, {111, 120}}, 120, 0x7F, 0x00, true},
};

class WindowHostSoundTest
    : public WindowHostTest,
      public testing::WithParamInterface<std::tuple<std::string_view, double, Score>> {};

// The gains the window plays at: as the chip makes it, and loud enough that the peak limit acts.
constexpr double WindowGains[] = {0, 24};

TEST_P(WindowHostSoundTest, TheDeviceSoundsTheRenderOfTheWrites) {
  // A handler plays notes from the timer interrupt, so its writes fall on exact clock counts; what
  // SDL's disk driver receives must be, sample for sample, what an offline render makes of the
  // same writes through the same pipeline (the peak limit too), but for the silence the device
  // skipped while it was held, with no pull of the device ever finding its samples missing.
  const std::string core(std::get<0>(GetParam()));
  const double gain = std::get<1>(GetParam());
  const Score& score = std::get<2>(GetParam());
  const test_support::ScratchFolder scratch;
  const std::string file = scratch.path("sound.raw");
  SDL_setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "disk");
  int ticks = 0;
  const auto opl = [this](uint8_t reg, uint8_t value) {
    machine.out8(adlib_port::IndexStatus, reg);
    machine.out8(adlib_port::Data, value);
  };
  const FarPtr handler = machine.interrupts().defineRoutine(CodeArea::Program, [&](Registers&) {
    const int tick = ++ticks;
    if (tick == 1) {
      // Voice 0: multiple 1, carrier at full level, quick envelopes, vibrato and tremolo on.
      for (const auto& [reg, value] : {std::pair<int, int>{0x20, 0xC1},
                                       {0x23, 0xC1},
                                       {0x40, 0x10},
                                       {0x43, 0x00},
                                       {0x60, 0xF0},
                                       {0x63, 0xF0},
                                       {0x80, score.sustainRelease},
                                       {0x83, score.sustainRelease},
                                       {0xBD, score.depth}}) {
        opl(static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
      }
    }
    const bool playing =
        std::any_of(score.stretches.begin(), score.stretches.end(),
                    [tick](auto s) { return tick >= s.first && tick <= s.second; });
    for (const auto& [first, last] : score.stretches) {
      if (tick == first && tick > 1) {
        opl(0x40, 0x10);
        opl(0x43, 0x00);
      } else if (tick == last + 1 && tick < score.end) {
        opl(0x40, 0x3F);
        opl(0x43, 0x3F);
      }
    }
    if (playing && tick % 2 == 1) {
      opl(0xA0, static_cast<uint8_t>(0x40 + tick * 8));
      opl(0xB0, 0x31);  // key on, block 4
    } else if (playing) {
      opl(0xB0, 0x11);  // key off
    }
    machine.out8(pic_port::Command, pic_port::EndOfInterrupt);
  });
  machine.dos().setVector(8, handler);
  machine.out8(pit_port::Control, 0x36);  // a hundred interrupts a second
  machine.out8(pit_port::Channel0, 11'932 & 0xFF);
  machine.out8(pit_port::Channel0, 11'932 >> 8);
  WriteLog log;
  machine.adlibCard()->addListener(&log);
  uint64_t shortPulls = 0;
  uint64_t skipped = 0;
  {
    WindowOptions options;
    options.opl = core;
    options.gainDecibels = gain;
    WindowHost host(machine, options);
    ASSERT_TRUE(host.soundAudible());
    const auto start = steady_clock::now();
    while (ticks < score.end && steady_clock::now() - start < milliseconds(5000)) pass();
    shortPulls = host.shortPulls();
    skipped = host.silenceSkipped();
  }
  machine.adlibCard()->removeListener(&log);
  ASSERT_GE(ticks, score.end);
  EXPECT_EQ(shortPulls, 0u);
  // Once a note has sounded, the Nuked chip rests at -1 and 0, never in digital silence.
  const bool held = score.held && core != "nuked";
  EXPECT_EQ(skipped > 0, held) << skipped << " samples skipped";

  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<int16_t> played(bytes.size() / sizeof(int16_t));
  std::memcpy(played.data(), bytes.data(), played.size() * sizeof(int16_t));
  ASSERT_GT(played.size(), 44'100u * 3 / 10);

  // The offline pipeline in its own blocks, at least as far as the device took.
  SampleQueue queue;
  SoundPipeline offline(makeOplEmulator(core, 44'100), gain, queue, 0);
  for (const OplWrite& write : log.writes) offline.renderer().onOplWrite(write);
  const size_t length = played.size() + skipped;
  // Past the end, so the last samples the device took had their look-ahead as the window had it.
  offline.finishAt(offline.renderer().timing().firstClockOf(length + SoundRenderer::BlockSamples));
  std::vector<int16_t> rendered(length);
  ASSERT_EQ(queue.take(rendered), length);
  const auto loudest = std::max_element(rendered.begin(), rendered.end(), [](int16_t a, int16_t b) {
    return std::abs(a) < std::abs(b);
  });
  EXPECT_LE(std::abs(*loudest), GainStage::PeakCeiling);
  if (gain > 0) {
    EXPECT_EQ(std::abs(*loudest), GainStage::PeakCeiling) << "the limit should act";
  }
  // SDL plays silence of its own until the device is started: whole pulls before the stream.
  const auto firstSound = [](const std::vector<int16_t>& samples) {
    return static_cast<size_t>(
        std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; }) -
        samples.begin());
  };
  ASSERT_LT(firstSound(played), played.size());
  ASSERT_GE(firstSound(played), firstSound(rendered));
  const size_t deviceSilence = firstSound(played) - firstSound(rendered);
  EXPECT_EQ(deviceSilence % static_cast<size_t>(framesPerPull(44'100)), 0u);
  EXPECT_LE(deviceSilence, 2u * static_cast<size_t>(framesPerPull(44'100)));
  const auto sameFrom = [&](size_t at, size_t renderedAt) {
    size_t same = 0;
    while (deviceSilence + at + same < played.size() &&
           played[deviceSilence + at + same] == rendered[renderedAt + same]) {
      ++same;
    }
    return same;
  };
  size_t same = sameFrom(0, 0);
  if (skipped > 0) {
    // Where the two part, the device played on from the render's sample `skipped` later, and
    // what it skipped was silence.
    ASSERT_LE(same + skipped, rendered.size());
    EXPECT_TRUE(std::all_of(rendered.begin() + static_cast<ptrdiff_t>(same),
                            rendered.begin() + static_cast<ptrdiff_t>(same + skipped),
                            [](int16_t s) { return s == 0; }))
        << "skipped from sample " << same;
    same += sameFrom(same, same + skipped);
  }
  EXPECT_EQ(deviceSilence + same, played.size()) << "the first difference at sample " << same;
}

INSTANTIATE_TEST_SUITE_P(EveryEmulator, WindowHostSoundTest,
                         testing::Combine(testing::ValuesIn(OplEmulatorNames),
                                          testing::ValuesIn(WindowGains),
                                          testing::ValuesIn(Scores)),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param)) + "At" +
                                  std::to_string(static_cast<int>(std::get<1>(param.param))) +
                                  "Decibels" + std::string(std::get<2>(param.param).name);
                         });

TEST_F(WindowHostTest, WithoutASoundDeviceTheClockStillRuns) {
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "no-such-driver");
  testing::internal::CaptureStderr();
  WindowHost host(machine, {});
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(host.soundAudible());
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  const auto start = steady_clock::now();
  while (steady_clock::now() - start < milliseconds(100)) pass();
  EXPECT_GT(machine.clock().now(), clocksFromMicroseconds(50'000));
}

TEST_F(WindowHostTest, AKeyReachesAnIdleProgramNoFurtherAheadOfTheDeviceThanTheLead) {
  // How far the clock is ahead of the device when the program sees a key is how late the key is
  // heard. Keys come at all moments of the waits of an idle program; the clock's limit is at most
  // one pull past the device's last pull, and a wait ends on a whole millisecond.
  const uint64_t origin = machine.clock().now();
  WindowHost host(machine, {});
  ASSERT_TRUE(host.soundAudible());
  const SampleClock timing(44'100, origin);
  const uint64_t pull = timing.firstClockOf(static_cast<uint64_t>(framesPerPull(44'100))) - origin;
  const uint64_t lead =
      timing.firstClockOf(SoundRenderer::BlockSamples + SoundPipeline::DelaySamples) - origin +
      pull + clocksFromMicroseconds(WindowHost::LatenessMilliseconds * 1000);
  constexpr int Keys = 8;
  std::thread typist([] {
    // Long enough apart for the program to settle into its longest waits, at varying phases.
    for (int key = 0; key < Keys; ++key) {
      std::this_thread::sleep_for(milliseconds(80 + 13 * key));
      pushKey(SDLK_a, KMOD_NONE);
    }
  });
  int seen = 0;
  uint64_t furthestAhead = 0;
  const auto start = steady_clock::now();
  while (seen < Keys && steady_clock::now() - start < milliseconds(3000)) {
    if (readKey().character == 0) continue;
    ++seen;
    const uint64_t clock = machine.clock().now();
    const uint64_t device = timing.firstClockOf(host.samplesTaken());
    furthestAhead = std::max(furthestAhead, clock > device ? clock - device : 0);
  }
  typist.join();
  EXPECT_EQ(seen, Keys);
  EXPECT_LE(furthestAhead, lead + pull + clocksFromMicroseconds(1'000))
      << "ahead by " << furthestAhead * 1000 / PitClockHz << " ms";
}

TEST_F(WindowHostTest, AnIdleProgramSeesEveryTickInAPassOfItsOwnAtItsClock) {
  // While the device is held the clock runs ahead over idle passes at once; the program still
  // finds each BIOS tick on the pass after its interrupt, never two at once, and the tick count
  // stays where the clock says.
  WindowHost host(machine, {});
  const FarPtr tickCount = bda::at(bda::TickCount);
  const uint32_t first = machine.memory().read32(tickCount);
  uint32_t seen = first;
  int ticksSeen = 0;
  int ticksHeld = 0;
  const auto start = steady_clock::now();
  while (steady_clock::now() - start < milliseconds(800)) {
    readKey();
    const uint32_t ticks = machine.memory().read32(tickCount);
    if (ticks == seen) continue;
    EXPECT_EQ(ticks, seen + 1) << "at clock " << machine.clock().now();
    seen = ticks;
    ++ticksSeen;
    if (host.silenceSkipped() == 0) continue;  // the device plays: the clock moves by blocks
    ++ticksHeld;
    const uint64_t expiry = uint64_t{ticks - first} * 0x10000;  // the timer's power-on period
    EXPECT_GE(machine.clock().now(), expiry);
    EXPECT_LT(machine.clock().now(), expiry + 1000) << "tick " << ticks << " seen late";
  }
  EXPECT_GE(ticksSeen, 10);
  EXPECT_GE(ticksHeld, 8) << "the device was held";
}

TEST_F(WindowHostTest, IdlePassesSleep) {
  WindowHost host(machine, {});
  const auto start = steady_clock::now();
  int passes = 0;
  while (steady_clock::now() - start < milliseconds(200)) {
    readKey();
    ++passes;
  }
  EXPECT_LT(passes, 200) << "a pass that finds nothing to do waits for the next event a little";
}

}  // namespace
}  // namespace platform::host
