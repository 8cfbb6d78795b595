// The mouse buttons the program's reads see: every click is seen by exactly one read, however
// quickly it is let go, and a held button is seen for as long as it is held.
#include "platform/host/button_latch.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace platform::host {
namespace {

// Runs `events` ("+1" presses button bit 1, "-2" lets go of bit 2, "R" is a mouse read) and
// returns the buttons the driver holds at each read.
std::vector<uint16_t> readsOf(const std::string& events) {
  ButtonLatch latch;
  std::vector<uint16_t> reads;
  std::istringstream in(events);
  uint16_t driver = 0;
  for (std::string event; in >> event;) {
    if (event == "R") {
      driver = latch.beforeRead();
      reads.push_back(driver);
      continue;
    }
    const auto bit = static_cast<uint16_t>(std::stoi(event.substr(1)));
    driver = event[0] == '+' ? latch.press(bit) : latch.release(bit);
    EXPECT_EQ(driver, latch.buttons());
  }
  return reads;
}

TEST(ButtonLatch, EveryClickIsSeenByExactlyOneReadAndAHeldButtonByEveryRead) {
  struct Case {
    const char* what;
    std::string events;
    std::vector<uint16_t> reads;
  };
  const std::vector<Case> cases = {
      {"held across reads", "+1 R R -1 R", {1, 1, 0}},
      {"let go before any read", "+1 -1 R R", {1, 0}},
      {"clicked twice before a read", "+1 -1 +1 -1 R R", {1, 0}},
      {"pressed again after a quick click", "+1 -1 +1 R R -1 R", {1, 1, 0}},
      {"a second quick click after a seen one", "+1 -1 R +1 -1 R R", {1, 1, 0}},
      {"one button clicked while the other is held", "+2 R +1 -1 R R -2 R", {2, 3, 2, 0}},
      {"two buttons clicked at once", "+1 +2 -1 -2 R R", {3, 0}},
      {"a release seen at once when the press was read", "+1 R -1 R", {1, 0}},
      {"no input", "R R", {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(readsOf(c.events), c.reads) << c.what;
}

TEST(ButtonLatch, ClearingLetsGoOfEverythingAtOnce) {
  ButtonLatch latch;
  latch.press(1);
  latch.release(1);
  latch.press(2);
  latch.clear();
  EXPECT_EQ(latch.buttons(), 0);
  EXPECT_FALSE(latch.releaseWaiting());
  EXPECT_EQ(latch.beforeRead(), 0);
}

}  // namespace
}  // namespace platform::host
