#pragma once
// The CPU's interrupt flag. Holding it is "interrupts disabled": an interrupt is delivered only
// while nobody holds it, and its handler runs holding it. Saving and restoring nest, because the
// timer routines run both from the main program and from inside the interrupt. The flag is a lock,
// so the main program and an interrupt taken on another thread (the window host's sound thread)
// never touch shared state at the same time.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class InterruptFlag {
 public:
  // pushf; cli
  void saveAndDisable();
  // popf, for the matching saveAndDisable
  void restore();
  bool heldByThisThread() const { return owner_.load() == std::this_thread::get_id(); }
  bool held() const { return owner_.load() != std::thread::id{}; }

  // Run when the flag is given up entirely, so that an interrupt held off meanwhile is delivered.
  void onEnabled(std::function<void()> deliverPending) {
    deliverPending_ = std::move(deliverPending);
  }

 private:
  std::recursive_mutex lock_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // touched only by the owner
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
