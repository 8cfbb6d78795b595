/*
 * Works the sound card through its two ports: a write to the index port selects a register, a
 * write to the data port fills it, and a read of the index port gives the status. Register writes
 * must reach the listeners with the machine clock of the data write. The timer tests load a count,
 * start a timer with register 04h and poll the status; since a read itself counts as time for the
 * card, the number of reads measures the period. That must hold with the clock still or moving,
 * and for reads taken singly or in bulk.
 */
#include "platform/hardware/adlib_card.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/machine_config.h"
#include "tests/support/virtual_time.h"

namespace platform {
namespace {

constexpr uint16_t IndexPort = 0x388;
constexpr uint16_t DataPort = 0x389;

class RecordingListener final : public OplWriteListener {
 public:
  void onOplWrite(const OplWrite& write) override { seen.push_back(write); }
  std::vector<OplWrite> seen;
};

void writeRegister(Machine& machine, uint8_t reg, uint8_t value) {
  machine.out8(IndexPort, reg);
  machine.out8(DataPort, value);
}

// Status reads until the status is nonzero; how many it took, or 0 if `limit` passed first.
int readsUntilFlagged(Machine& machine, int limit, uint8_t& status) {
  // The count includes the read that saw the flag. When the limit passes, `status` is left at 0,
  // the last value read.
  for (int read = 1; read <= limit; ++read) {
    status = machine.in8(IndexPort);
    if (status != 0) return read;
  }
  return 0;
}

TEST(AdlibCard, WithoutTheCardThePortsFloat) {
  MachineConfig config;
  config.adlibCardPresent = false;
  Machine machine(config);
  EXPECT_EQ(machine.adlibCard(), nullptr);
  writeRegister(machine, 0x04, 0x80);
  EXPECT_EQ(machine.in8(IndexPort), 0xFF);
  EXPECT_EQ(machine.in8(DataPort), 0xFF);
}

TEST(AdlibCard, HandsEveryDataWriteToItsListenersWithItsMachineClock) {
  Machine machine;
  AdlibCard& card = *machine.adlibCard();
  RecordingListener listener;
  card.addListener(&listener);
  machine.advanceBy(1000);
  writeRegister(machine, 0x20, 0x01);
  machine.out8(IndexPort, 0xA0);  // an index alone reaches nobody
  machine.advanceBy(500);
  machine.out8(DataPort, 0x44);
  machine.out8(DataPort, 0x45);  // the index stays selected

  // The A0h index went out at clock 1000 but its data at 1500, and the data write sets the stamp.
  const std::vector<OplWrite> expected = {
      {1000, 0x20, 0x01}, {1500, 0xA0, 0x44}, {1500, 0xA0, 0x45}};
  // The loop below indexes both vectors, so unequal sizes must end the test here.
  ASSERT_EQ(listener.seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(listener.seen[i].clock, expected[i].clock) << i;
    EXPECT_EQ(listener.seen[i].reg, expected[i].reg) << i;
    EXPECT_EQ(listener.seen[i].value, expected[i].value) << i;
  }

  card.removeListener(&listener);
  writeRegister(machine, 0xB0, 0x20);
  EXPECT_EQ(listener.seen.size(), expected.size()) << "a removed listener hears nothing more";
}

struct TimerCase {
  const char* name;
  uint8_t countRegister;
  uint8_t count;
  // Goes to register 04h: 21h starts timer 1 and masks timer 2, 42h starts timer 2 and masks timer
  // 1.
  uint8_t control;
  uint8_t status;
  // The numbers fit one machine clock per read, rounded up to a whole read. One step of timer 1 is
  // 95.45 clocks, so read 96 shows the flag; 256 steps are 24436.4, so 24437; two steps of timer 2
  // are 763.6, so 764.
  int reads;  // status reads (about 1 µs each) until the flag shows
};

// Timer 1 counts 80 µs steps, timer 2 320 µs steps, from the count up to the overflow past FFh;
// 80 µs are 95.5 machine clocks.
const TimerCase TimerCases[] = {
    {"timer 1, one step", 0x02, 0xFF, 0x21, 0xC0, 96},
    {"timer 1, 256 steps", 0x02, 0x00, 0x21, 0xC0, 24437},
    {"timer 2, one step", 0x03, 0xFF, 0x42, 0xA0, 382},
    {"timer 2, two steps", 0x03, 0xFE, 0x42, 0xA0, 764},
};

TEST(AdlibCard, StatusReadsAloneRunTheTimersWhileTheClockStandsStill) {
  for (const TimerCase& c : TimerCases) {
    SCOPED_TRACE(c.name);
    Machine machine;
    // 60h masks both timers and 80h clears their flags. These are two writes because a byte with
    // bit 7 set acts as a reset alone and its other bits are ignored. The count is written before
    // the control byte because starting a timer loads it.
    writeRegister(machine, 0x04, 0x60);
    writeRegister(machine, 0x04, 0x80);
    writeRegister(machine, c.countRegister, c.count);
    writeRegister(machine, 0x04, c.control);
    uint8_t status = 0;
    EXPECT_EQ(readsUntilFlagged(machine, 30000, status), c.reads);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(machine.clock().now(), 0u) << "the card never moves the machine clock";
  }
}

TEST(AdlibCard, StatusReadsTakenAtOnceLeaveTheCardAsReadsOneByOne) {
  // Around each timer's flag (the reads before it, up to it and past it), with the clock standing
  // still between the reads (an interrupt handler's) or moving on (the main program's).
  for (const TimerCase& c : TimerCases) {
    // For timer 1 with one step these are 1, 48, 94, 95, 96 and 101 reads.
    for (const int reads : {1, c.reads / 2, c.reads - 2, c.reads - 1, c.reads, c.reads + 5}) {
      for (const uint64_t clocksApart : {0, 1, 3}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(reads) + " reads " +
                     std::to_string(clocksApart) + " clocks apart");
        const auto started = [&c](Machine& machine) {
          machine.advanceBy(7);  // the card's time behind the clock's, caught up by a read
          writeRegister(machine, 0x04, 0x60);
          writeRegister(machine, 0x04, 0x80);
          writeRegister(machine, c.countRegister, c.count);
          writeRegister(machine, 0x04, c.control);
        };
        Machine oneByOne;
        Machine atOnce;
        started(oneByOne);
        started(atOnce);
        for (int read = 0; read < reads; ++read) {
          oneByOne.advanceBy(clocksApart);
          oneByOne.io().read(IndexPort);
        }
        // The clock is moved the whole way first, 288 clocks for 96 reads 3 apart, so both
        // machines end at the same time; the spacing passed to the bulk read tells how the reads
        // were spread.
        atOnce.advanceBy(clocksApart * static_cast<uint64_t>(reads));
        atOnce.io().readRepeatedly(IndexPort, reads, clocksApart);
        EXPECT_EQ(atOnce.in8(IndexPort), oneByOne.in8(IndexPort));
        uint8_t status = 0;
        // Equal status bytes could hide timers at different points of their period; where no flag
        // is up yet, polling on compares the time left.
        EXPECT_EQ(readsUntilFlagged(atOnce, 30000, status),
                  readsUntilFlagged(oneByOne, 30000, status));
      }
    }
  }
}

TEST(AdlibCard, TimersRunOnTheMachineClock) {
  Machine machine;
  writeRegister(machine, 0x02, 0xFF);
  writeRegister(machine, 0x04, 0x21);
  // Just over one step of 95.45 clocks, so a single read finds the flag.
  machine.advanceBy(100);
  EXPECT_EQ(machine.in8(IndexPort), 0xC0);
}

TEST(AdlibCard, ReadsThatAlsoMoveTheClockAreNotCountedTwice) {
  Machine machine;
  test_support::VirtualTime ticking;
  machine.setMainProgramTime(&ticking);
  writeRegister(machine, 0x02, 0xFF);
  writeRegister(machine, 0x04, 0x21);
  uint8_t status = 0;
  // Were a read and the clock movement it causes both counted, the flag would come well before
  // read 96.
  EXPECT_EQ(readsUntilFlagged(machine, 1000, status), 96);
}

TEST(AdlibCard, MaskingResettingAndRestarting) {
  Machine machine;
  uint8_t status = 0;
  writeRegister(machine, 0x02, 0xFF);

  writeRegister(machine, 0x04, 0x41);  // timer 1 started but masked
  EXPECT_EQ(readsUntilFlagged(machine, 1000, status), 0) << "a masked timer raises no flag";

  writeRegister(machine, 0x04, 0x01);  // unmasked, still running: its next overflow shows
  EXPECT_GT(readsUntilFlagged(machine, 1000, status), 0);
  EXPECT_EQ(status, 0xC0);

  // The start bit is 0 in this byte, yet the timer keeps running, because bit 7 makes the card
  // ignore the rest.
  writeRegister(machine, 0x04, 0x80);
  EXPECT_EQ(machine.in8(IndexPort), 0x00) << "bit 7 resets the flags";
  const int reads = readsUntilFlagged(machine, 1000, status);
  EXPECT_GT(reads, 0) << "the running timer overflows again";
  EXPECT_LE(reads, 96) << "one period after its last overflow";

  // The polling above left the flag up; 61h keeps timer 1 started and masks both timers.
  writeRegister(machine, 0x04, 0x61);
  EXPECT_EQ(machine.in8(IndexPort), 0x00) << "masking clears the flag it raised";

  writeRegister(machine, 0x04, 0x00);  // stopped
  writeRegister(machine, 0x04, 0x80);
  EXPECT_EQ(readsUntilFlagged(machine, 1000, status), 0) << "a stopped timer stays quiet";
}

}  // namespace
}  // namespace platform
