#include "platform/host/screenshot.h"

#include <cstdio>

#include "platform/firmware/bios_video.h"
#include "platform/machine.h"
#include "platform/output/png_writer.h"

namespace platform::host {

bool saveScreenshot(Machine& machine, const std::string& file) {
  std::string error;
  VgaAdapter* adapter = machine.adapter();
  if (adapter == nullptr) {
    error = "the machine has no EGA/VGA adapter";
  } else {
    InterruptsDisabled still(machine.cpu());
    if (writePng(file, adapter->render(), &error)) return true;
  }
  std::fprintf(stderr, "ploven: no screenshot %s: %s\n", file.c_str(), error.c_str());
  return false;
}

void TextModeScreenshot::beforeModeSet(Machine& machine, uint8_t mode) {
  // The program returns to text mode at its end: the picture then is the one the user last saw,
  // the panel or, for a run that never left text mode, the text screen.
  if (mode == video_mode::Text80x25) {
    taken_ = saveScreenshot(machine, file_) || taken_;
  }
}

}  // namespace platform::host
