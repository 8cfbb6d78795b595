#pragma once
// A machine with an AdLib card, a driver on it and the song state the driver reads, and helpers
// that read the register log kept of its card.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <vector>

#include "adlib/adlib.h"
#include "midi/midi_info.h"
#include "midi/song_context.h"
#include "platform/firmware/dos.h"
#include "platform/machine.h"
#include "tests/support/register_log.h"

namespace adlib::test {

struct RegisterWrite {
  int reg;
  int value;
  friend bool operator==(const RegisterWrite&, const RegisterWrite&) = default;
  friend std::ostream& operator<<(std::ostream& out, const RegisterWrite& write) {
    return out << std::hex << std::uppercase << std::setfill('0') << std::setw(2) << write.reg
               << "h=" << std::setw(2) << write.value << "h" << std::dec;
  }
};

using Writes = std::vector<RegisterWrite>;

// Register offsets of the operators, as the chip's register map places them.
inline constexpr std::array<int, 18> OperatorRegisterOffset = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                               0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
                                                               0x10, 0x11, 0x12, 0x13, 0x14, 0x15};

class AdlibTest : public ::testing::Test {
 protected:
  AdlibTest() { driver.connect(&song); }

  platform::AdlibCard& card() { return *machine.adlibCard(); }

  Writes writes() {
    Writes result;
    for (const platform::OplWrite& write : cardLog.writes())
      result.push_back({write.reg, write.value});
    return result;
  }

  // The writes since the last call, which forgets them.
  Writes takeWrites() {
    Writes result = writes();
    cardLog.clearLog();
    return result;
  }

  // A device parameter block in machine memory whose first word is `port`.
  platform::FarPtr parameterBlock(int16_t port) {
    const platform::FarPtr block{0, machine.dos().allocate(1)};
    machine.memory().write16(block, static_cast<uint16_t>(port));
    return block;
  }

  void openMelodic() {
    ASSERT_EQ(driver.AdlibOpenMelodic(parameterBlock(-1)), 0);
    cardLog.clearLog();
  }

  void openPercussive() {
    ASSERT_EQ(driver.AdlibOpenPercussive(parameterBlock(-1)), 0);
    cardLog.clearLog();
  }

  std::array<uint8_t, RegisterCount> registers() {
    std::array<uint8_t, RegisterCount> image{};
    driver.AdlibRegisterImage(image, 0);
    return image;
  }

  // Loads a register image with every register at `value` (the delay selector at the short
  // waits) and forgets its writes.
  void fillRegisters(uint8_t value) {
    std::array<uint8_t, RegisterCount> image{};
    image.fill(value);
    image[RegisterCount - 1] = 0;
    driver.AdlibRegisterImage(image, 1);
    cardLog.clearLog();
  }

  platform::Machine machine;
  test_support::RegisterLog cardLog{*machine.adlibCard()};
  Driver driver{machine};
  midi::MidiInfo info{};
  midi::SongContext song{&info, 0, 0xFFFF, {}};
};

}  // namespace adlib::test
