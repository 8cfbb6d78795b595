#pragma once
// The CPU's interrupt flag, as a count of the saves that hold it clear: an interrupt is delivered
// only while the count is zero, and its handler runs with it held. Saving and restoring nest,
// because the timer routines run both from the main program and from inside the interrupt. One
// thread runs the machine in every host, so the flag is a plain count. Giving the flag up looks
// for an interrupt to deliver only when the machine has said that one waits.

#include <functional>

namespace platform {

class InterruptFlag {
 public:
  // pushf; cli
  void saveAndDisable() { ++depth_; }
  // popf, for the matching saveAndDisable
  void restore() {
    if (--depth_ == 0 && waiting_) deliverPending_();
  }
  bool held() const { return depth_ > 0; }

  // Whether an interrupt waits for the flag to be given up.
  void setWaiting(bool waiting) { waiting_ = waiting && deliverPending_ != nullptr; }

  // Run when the flag is given up entirely while an interrupt waits.
  void onEnabled(std::function<void()> deliverPending) {
    deliverPending_ = std::move(deliverPending);
    if (!deliverPending_) waiting_ = false;
  }

 private:
  int depth_ = 0;
  bool waiting_ = false;
  std::function<void()> deliverPending_;
};

// Interrupts disabled for the lifetime of the guard, the previous state restored after it.
class InterruptsDisabled {
 public:
  explicit InterruptsDisabled(InterruptFlag& flag) : flag_(flag) { flag_.saveAndDisable(); }
  ~InterruptsDisabled() { flag_.restore(); }
  InterruptsDisabled(const InterruptsDisabled&) = delete;
  InterruptsDisabled& operator=(const InterruptsDisabled&) = delete;

 private:
  InterruptFlag& flag_;
};

}  // namespace platform
