#pragma once
// The mouse buttons as the program's mouse reads see them. Input comes between reads, and a click
// may be pressed and let go before the next read: every press is seen by at least one read. A
// release that comes before any read has seen its press waits; it reaches the driver just before
// the read after the one that saw the press, so a click is seen by exactly one read. Both hosts
// keep their buttons here.
//
// Use: press() and release() as the buttons change, beforeRead() just before each mouse read; each
// returns the buttons the driver should hold from then on.

#include <cstdint>

namespace platform::host {

class ButtonLatch {
 public:
  uint16_t press(uint16_t buttons);
  uint16_t release(uint16_t buttons);
  uint16_t beforeRead();
  // Every button up at once, the waiting releases too (the window lost the focus).
  void clear() { down_ = unseen_ = waiting_ = 0; }

  uint16_t buttons() const { return down_; }
  // Whether a release waits for a read.
  bool releaseWaiting() const { return waiting_ != 0; }

 private:
  uint16_t down_ = 0;     // as the driver holds them
  uint16_t unseen_ = 0;   // pressed since the last read
  uint16_t waiting_ = 0;  // let go while unseen, held down until a read has seen them
};

}  // namespace platform::host
