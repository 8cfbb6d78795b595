/*
 * Reaches the CRTC and input status 1 through the port base, read from the BIOS data area anew on
 * each access: base 3D4h puts the status at 3DAh, 3B4h at 3BAh.
 */
#include "graphics/display_access.h"

#include "graphics/graphics_types.h"
#include "platform/firmware/bios_data_area.h"

namespace graphics {

namespace {
constexpr uint32_t PollsWithoutTimeBeforeGivingUp = 1u << 22;
}

uint16_t DisplayAccess::crtcBase() {
  return machine_.memory().read16(platform::bda::at(platform::bda::CrtcBase));
}

void DisplayAccess::setCrtc(uint8_t index, uint8_t value) {
  machine_.out16(crtcBase(), static_cast<uint16_t>(index | (value << 8)));
}

uint8_t DisplayAccess::readInputStatus1() {
  return machine_.in8(static_cast<uint16_t>(crtcBase() + port::InputStatus1FromCrtc));
}

void DisplayAccess::waitForRetrace(bool inRetrace) {
  const uint64_t started = machine_.clock().now();
  for (uint32_t polls = 0;; ++polls) {
    if (((readInputStatus1() & VerticalRetrace) != 0) == inRetrace) return;
    if (polls >= PollsWithoutTimeBeforeGivingUp) {
      // Gives up silently, with the asked state not reached, only if the clock still reads as it
      // did at the start; once it has moved, the count just restarts.
      if (machine_.clock().now() == started) return;
      polls = 0;
    }
  }
}

}  // namespace graphics
