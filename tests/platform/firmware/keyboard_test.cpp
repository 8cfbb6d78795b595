// The BIOS keyboard service and the key names of scripts and hosts.
#include <gtest/gtest.h>

#include "platform/firmware/bios_keyboard.h"
#include "platform/machine.h"
#include "platform/registers.h"

namespace platform {
namespace {

// Case is ignored for named keys but kept for single characters: "E" gives 'E' with the same scan
// code as 'e'. Keys without a character, such as "f1" or "alt-x", give 0 and are told apart by
// scan code alone.
TEST(KeyNames, GiveThePairsAPcKeyboardGives) {
  struct Case {
    const char* name;
    uint8_t character;
    uint8_t scanCode;
  };
  const Case cases[] = {
      {"enter", 0x0D, 0x1C}, {"space", 0x20, 0x39}, {"esc", 0x1B, 0x01}, {"ESC", 0x1B, 0x01},
      {"f1", 0, 0x3B},       {"f10", 0, 0x44},      {"f12", 0, 0x86},    {"alt-x", 0, 0x2D},
      {"alt-1", 0, 0x78},    {"up", 0, 0x48},       {"e", 'e', 0x12},    {"E", 'E', 0x12},
      {"f", 'f', 0x21},      {"7", '7', 0x08},      {"ctrl-c", 3, 0x2E}, {"?", '?', 0x35},
  };
  for (const Case& c : cases) {
    const auto key = keyFromName(c.name);
    ASSERT_TRUE(key.has_value()) << c.name;
    EXPECT_EQ(key->character, c.character) << c.name;
    EXPECT_EQ(key->scanCode, c.scanCode) << c.name;
  }
  // The whole name has to match, so "enterr" is not taken for "enter".
  for (const char* unknown : {"f0", "f13", "alt-", "enterr", "", "\x01"}) {
    EXPECT_FALSE(keyFromName(unknown).has_value()) << unknown;
  }
}

// For function 1 the zero flag tells that no key waits. AX holds the scan code above the
// character: 'e' (0x65) with 0x12 reads 0x1265.
uint16_t biosCall(Machine& machine, uint8_t function, bool* none = nullptr) {
  Registers registers;
  registers.setAh(function);
  machine.interrupt(BiosKeyboard::Vector, registers);
  if (none) *none = registers.zero;
  return registers.ax;
}

TEST(BiosKeyboard, PeekReadAndTheRingLimit) {
  Machine machine;
  bool none = false;
  biosCall(machine, 0x01, &none);
  EXPECT_TRUE(none);
  ASSERT_TRUE(machine.keyboard().push({0, 0x2D}));
  ASSERT_TRUE(machine.keyboard().push({'e', 0x12}));
  // Function 1 leaves the key in the ring, so function 0 then returns the same one and removes it.
  EXPECT_EQ(biosCall(machine, 0x01, &none), 0x2D00);
  EXPECT_FALSE(none);
  EXPECT_EQ(biosCall(machine, 0x00), 0x2D00);
  EXPECT_EQ(biosCall(machine, 0x00), 0x1265);
  biosCall(machine, 0x01, &none);
  EXPECT_TRUE(none);
  // The reads above emptied the ring, so this counts its full capacity.
  int stored = 0;
  while (machine.keyboard().push({'a', 0x1E})) ++stored;
  EXPECT_EQ(stored, 15) << "the BIOS ring holds 15 keys";
}

}  // namespace
}  // namespace platform
