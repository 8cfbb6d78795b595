#pragma once
// A test's record of the register writes that reach an AdLib card: attached to the card for its
// lifetime, it keeps every data write, oldest first, in the card's own OplWrite form. The card
// keeps no history of its own, so a test that reads what the driver wrote holds one of these.

#include <vector>

#include "platform/hardware/adlib_card.h"
#include "platform/hardware/opl_write_listener.h"

namespace test_support {

class RegisterLog final : public platform::OplWriteListener {
 public:
  explicit RegisterLog(platform::AdlibCard& card) : card_(card) { card_.addListener(this); }
  RegisterLog(const RegisterLog&) = delete;
  RegisterLog& operator=(const RegisterLog&) = delete;
  ~RegisterLog() override { card_.removeListener(this); }

  void onOplWrite(const platform::OplWrite& write) override { writes_.push_back(write); }

  // Every data write since the log was attached or last cleared, oldest first.
  const std::vector<platform::OplWrite>& writes() const { return writes_; }
  void clearLog() { writes_.clear(); }

 private:
  platform::AdlibCard& card_;
  std::vector<platform::OplWrite> writes_;
};

}  // namespace test_support
