#include "platform/host/button_latch.h"

namespace platform::host {

uint16_t ButtonLatch::press(uint16_t buttons) {
  down_ |= buttons;
  unseen_ |= buttons;
  waiting_ = static_cast<uint16_t>(waiting_ & ~buttons);
  return down_;
}

uint16_t ButtonLatch::release(uint16_t buttons) {
  waiting_ |= buttons & unseen_;
  down_ = static_cast<uint16_t>(down_ & ~(buttons & ~unseen_));
  return down_;
}

uint16_t ButtonLatch::beforeRead() {
  // Releases whose press an earlier read saw reach the driver; those still unseen wait one read.
  const auto seen = static_cast<uint16_t>(waiting_ & ~unseen_);
  down_ = static_cast<uint16_t>(down_ & ~seen);
  waiting_ = static_cast<uint16_t>(waiting_ & ~seen);
  unseen_ = 0;
  return down_;
}

}  // namespace platform::host
