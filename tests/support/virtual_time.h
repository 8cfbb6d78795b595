#pragma once
// Virtual time for tests that build a machine of their own: every poll and port read of the main
// program moves the clock by its cost, as in the headless host, so retraces come, the card's timers
// run and the timer interrupt runs inline.

#include <cstdint>

#include "platform/host_interface.h"
#include "platform/machine.h"

namespace test_support {

class VirtualTime final : public platform::MainProgramTime {
 public:
  void spend(platform::Machine& machine, uint64_t clocks) override { machine.advanceBy(clocks); }
};

}  // namespace test_support
