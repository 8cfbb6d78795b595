#pragma once
// Where machine clocks (1,193,182 Hz) meet output samples, in integer arithmetic so that no error
// ever builds up. A stream starts at the machine clock `origin`; sample n covers the clocks c with
// floor((c - origin) * rate / PitClockHz) = n, that is origin + ceil(n * PitClockHz / rate) up to
// (not including) origin + ceil((n + 1) * PitClockHz / rate). A clock before the origin belongs to
// sample 0. Rates run from 1 Hz to below the machine clock's own rate.

#include <cstdint>

#include "platform/machine_clock.h"

namespace platform {

class SampleClock {
 public:
  SampleClock(uint32_t rate, uint64_t origin) : rate_(rate), origin_(origin) {}

  uint32_t rate() const { return rate_; }
  uint64_t origin() const { return origin_; }

  // The sample in which `clock` lies.
  uint64_t sampleAt(uint64_t clock) const {
    if (clock <= origin_) return 0;
    const uint64_t elapsed = clock - origin_;
    // Split so that the product cannot overflow however long the run.
    return elapsed / PitClockHz * rate_ + elapsed % PitClockHz * rate_ / PitClockHz;
  }

  // The first clock of sample n, so that sampleAt(firstClockOf(n)) == n.
  uint64_t firstClockOf(uint64_t sample) const {
    const uint64_t whole = sample / rate_;
    const uint64_t part = sample % rate_;
    return origin_ + whole * PitClockHz + (part * PitClockHz + rate_ - 1) / rate_;
  }

 private:
  uint32_t rate_;
  uint64_t origin_;
};

}  // namespace platform
