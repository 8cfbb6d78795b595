#include "platform/host/screenshot.h"

#include <unistd.h>

#include <cstdio>

#include "platform/firmware/bios_video.h"
#include "platform/hardware/vga_adapter.h"
#include "platform/host/staged_output.h"
#include "platform/machine.h"
#include "platform/output/png_writer.h"

namespace platform::host {

bool saveScreenshot(Machine& machine, const std::string& file) {
  std::string error;
  VgaAdapter* adapter = machine.adapter();
  if (adapter == nullptr) {
    error = "the machine has no EGA/VGA adapter";
  } else {
    // Written beside the file and put in its place whole, so a failure leaves the old one.
    StagedOutput::Opened staged = StagedOutput::open(file, "the screenshot");
    if (!staged.output) {
      error = staged.error;
    } else {
      ::close(staged.output->takeDescriptor());
      InterruptsDisabled still(machine.cpu());
      if (writePng(staged.output->stagingPath(), adapter->render(), &error)) {
        error = staged.output->place();
        if (error.empty()) return true;
      } else if (const size_t at = error.find(staged.output->stagingPath());
                 at != std::string::npos) {
        error.replace(at, staged.output->stagingPath().size(), file);
      }
    }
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
