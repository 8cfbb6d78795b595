// The card's sound as a host makes it: the timer interrupt writes the chip's registers through the
// card's ports while the host pulls buffers of samples, and every write is heard from its own
// sample, whichever emulator plays and however large the buffers are.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/firmware/dos.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/hardware/pic.h"
#include "platform/hardware/pit.h"
#include "platform/machine.h"
#include "platform/output/opl_emulator.h"
#include "platform/output/sample_queue.h"
#include "platform/output/sound_renderer.h"
#include "tests/support/register_log.h"

namespace platform {
namespace {

using RegisterWrites = std::vector<std::pair<uint8_t, uint8_t>>;

// A one-voice organ tone on voice 0: set up early, keyed later, keyed off after that.
const RegisterWrites Instrument = {{0x01, 0x20}, {0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10},
                                   {0x43, 0x00}, {0x60, 0xF0}, {0x63, 0xF0}, {0x80, 0x77},
                                   {0x83, 0x77}, {0xC0, 0x01}};
const RegisterWrites KeyOn = {{0x40, 0x12}, {0xA0, 0x98}, {0xB0, 0x31}};
const RegisterWrites KeyOff = {{0xB0, 0x11}};

constexpr uint16_t MillisecondDivisor = 1193;  // IRQ 0 about every millisecond
constexpr uint32_t Rate = 44'100;

// A machine whose timer handler plays `schedule` (IRQ number to writes) through the card's ports,
// pulled by a host in buffers of `pullSamples` through a queue, as a sound device pulls.
struct Played {
  std::vector<int16_t> samples;
  uint64_t keyOnClock = 0;
};

Played play(std::string_view emulator, const std::map<int, RegisterWrites>& schedule,
            size_t pullSamples, uint64_t totalSamples) {
  Machine machine;
  SampleQueue queue;
  SoundRenderer renderer(makeOplEmulator(emulator, Rate), queue, machine.clock().now());
  machine.adlibCard()->addListener(&renderer);
  test_support::RegisterLog cardLog(*machine.adlibCard());

  int irq = 0;
  const FarPtr handler = machine.interrupts().defineRoutine(CodeArea::Program, [&](Registers&) {
    if (const auto due = schedule.find(++irq); due != schedule.end()) {
      for (const auto& [reg, value] : due->second) {
        machine.out8(adlib_port::IndexStatus, reg);
        machine.out8(adlib_port::Data, value);
      }
    }
    machine.out8(pic_port::Command, pic_port::EndOfInterrupt);
  });
  machine.dos().setVector(8, handler);
  machine.out8(pit_port::Control, 0x36);
  machine.out8(pit_port::Channel0, static_cast<uint8_t>(MillisecondDivisor));
  machine.out8(pit_port::Channel0, static_cast<uint8_t>(MillisecondDivisor >> 8));

  Played run;
  std::vector<int16_t> buffer(pullSamples);
  for (uint64_t pulled = 0; pulled < totalSamples; pulled += pullSamples) {
    const uint64_t end = renderer.timing().firstClockOf(pulled + pullSamples);
    machine.advanceTo(end);
    InterruptsDisabled device(machine.cpu());
    renderer.renderUpTo(end);
    EXPECT_EQ(queue.take(buffer), pullSamples);
    run.samples.insert(run.samples.end(), buffer.begin(), buffer.end());
  }
  machine.adlibCard()->removeListener(&renderer);

  for (const OplWrite& write : cardLog.writes()) {
    if (write.reg == 0xB0 && (write.value & 0x20)) run.keyOnClock = write.clock;
  }
  return run;
}

class EveryEmulator : public testing::TestWithParam<std::string_view> {};

TEST_P(EveryEmulator, AKeyOnIsHeardWithinAMillisecondOfItsWriteInTheMiddleOfABuffer) {
  constexpr size_t Pull = 4096;
  const Played run = play(GetParam(), {{5, Instrument}, {137, KeyOn}}, Pull, 3 * Pull);
  const SampleClock timing(Rate, 0);
  const uint64_t keyOnSample = timing.sampleAt(run.keyOnClock);
  ASSERT_GT(keyOnSample, Pull);
  ASSERT_NE(keyOnSample % Pull, 0u) << "the write should land inside a pulled buffer";

  uint64_t firstSound = run.samples.size();
  for (uint64_t i = 0; i < run.samples.size(); ++i) {
    if (run.samples[i] != 0) {
      firstSound = i;
      break;
    }
  }
  ASSERT_LT(firstSound, run.samples.size()) << "the key-on made no sound";
  EXPECT_GE(firstSound, keyOnSample) << "sound before its key-on";
  EXPECT_LE(firstSound - keyOnSample, Rate / 1000) << "more than a millisecond late";
}

TEST_P(EveryEmulator, TheSamplesDoNotDependOnTheBufferSize) {
  const std::map<int, RegisterWrites> song = {{3, Instrument}, {40, KeyOn}, {251, KeyOff}};
  constexpr uint64_t Total = 4 * 4096;
  const Played reference = play(GetParam(), song, 4096, Total);
  for (const size_t pull : {size_t{1}, size_t{512}, size_t{1024}}) {
    const Played other = play(GetParam(), song, pull, Total);
    ASSERT_EQ(other.samples.size(), reference.samples.size());
    EXPECT_TRUE(other.samples == reference.samples) << "buffers of " << pull << " samples";
  }
}

INSTANTIATE_TEST_SUITE_P(Sound, EveryEmulator, testing::ValuesIn(OplEmulatorNames),
                         [](const auto& emulator) { return std::string(emulator.param); });

}  // namespace
}  // namespace platform
