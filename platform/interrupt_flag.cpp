/*
 * Nested saves only count; the outermost takes the lock, and its matching restore clears the owner
 * and unlocks before running deliverPending_.
 */
#include "platform/interrupt_flag.h"

namespace platform {

void InterruptFlag::saveAndDisable() {
  if (heldByThisThread()) {
    ++depth_;
    return;
  }
  lock_.lock();
  owner_.store(std::this_thread::get_id());
  depth_ = 1;
}

void InterruptFlag::restore() {
  if (--depth_ > 0) return;
  owner_.store(std::thread::id{});
  lock_.unlock();
  if (deliverPending_) deliverPending_();
}

}  // namespace platform
