#pragma once
// What the owner of IRQ 0's handler may tell the machine while it holds the vector: how many of the
// next timer interrupts will only count (a wait counted down, the timer's rate added up), leaving
// nothing new for the main program or for any other handler, and what they come to together. A host
// in virtual time moves over them at once; the machine takes a run of them that falls within one
// move of its clock in one call, where each would have been taken as soon as it was raised.

#include <cstdint>

namespace platform {

class QuietTimerInterrupts {
 public:
  // How many of the next IRQ 0s are known to leave nothing new; 0 where that is not plain.
  virtual uint32_t quietAhead() const = 0;
  // The next `count` IRQ 0s (at most quietAhead()) have come, each taken as it was raised: the
  // handler's state moves as `count` runs of it would have moved it, its end of interrupt included.
  virtual void takeQuiet(uint32_t count) = 0;

 protected:
  ~QuietTimerInterrupts() = default;
};

}  // namespace platform
