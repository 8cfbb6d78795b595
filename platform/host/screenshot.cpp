#include "platform/host/screenshot.h"

#include <cstdio>

#include "platform/bios_data_area.h"
#include "platform/bios_video.h"
#include "platform/machine.h"
#include "platform/png_writer.h"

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
  const uint8_t current = machine.memory().read8(bda::at(bda::VideoMode));
  if (mode == video_mode::Text80x25 && current != video_mode::Text80x25) {
    saveScreenshot(machine, file_);
  }
}

}  // namespace platform::host
