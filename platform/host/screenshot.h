#pragma once
// Pictures of the screen as PNG files: the key script's shot: step and --screenshot, which keeps
// the picture as it stood when the program returned to text mode.

#include <string>

#include "platform/host_interface.h"

namespace platform::host {

// Writes the adapter's visible picture; on failure tells why on standard error.
bool saveScreenshot(Machine& machine, const std::string& file);

class TextModeScreenshot final : public DisplayObserver {
 public:
  explicit TextModeScreenshot(std::string file) : file_(std::move(file)) {}
  void beforeModeSet(Machine& machine, uint8_t mode) override;
  // True once the picture was written.
  bool taken() const { return taken_; }

 private:
  std::string file_;
  bool taken_ = false;
};

}  // namespace platform::host
