/*
 * Works out the beam's position from a clock count by arithmetic alone, so a query at one time
 * does not depend on earlier ones. The limits set in from() keep the later divisions valid.
 */
#include "platform/hardware/vga_timing.h"

#include <algorithm>

#include "platform/hardware/vga_crtc.h"
#include "platform/machine_clock.h"

namespace platform {

namespace {
// The share of each scan line spent in horizontal blanking, in tenths.
constexpr uint64_t HorizontalBlankTenths = 2;
}  // namespace

VgaFrameTiming VgaFrameTiming::from(const VgaCrtc& crtc, int frameRateHz) {
  VgaFrameTiming timing;
  timing.frameClocks = PitClockHz / static_cast<uint64_t>(std::max(frameRateHz, 1));
  timing.totalLines = std::max(crtc.totalLines(), 2);
  timing.visibleLines = std::clamp(crtc.visibleLines(), 1, timing.totalLines);
  // At least two total lines and a start no later than the last line leave room for a retrace end
  // after it.
  timing.retraceStart = std::clamp(crtc.retraceStartLine(), 0, timing.totalLines - 1);
  timing.retraceEnd = std::clamp(crtc.retraceEndLine(), timing.retraceStart + 1, timing.totalLines);
  return timing;
}

int VgaFrameTiming::lineAt(uint64_t clocks) const {
  const uint64_t phase = clocks % frameClocks;
  return static_cast<int>(phase * static_cast<uint64_t>(totalLines) / frameClocks);
}

bool VgaFrameTiming::inVerticalRetrace(uint64_t clocks) const {
  const int line = lineAt(clocks);
  return line >= retraceStart && line < retraceEnd;
}

bool VgaFrameTiming::displayInactive(uint64_t clocks) const {
  if (lineAt(clocks) >= visibleLines) return true;
  // The remainder of the division in lineAt(): the position within the line, scaled to
  // 0..frameClocks - 1.
  const uint64_t withinLine =
      (clocks % frameClocks) * static_cast<uint64_t>(totalLines) % frameClocks;
  return withinLine * 10 >= frameClocks * (10 - HorizontalBlankTenths);
}

uint64_t VgaFrameTiming::retracesBegunBy(uint64_t clocks) const {
  const uint64_t lines = static_cast<uint64_t>(totalLines);
  const uint64_t firstStart =
      (frameClocks * static_cast<uint64_t>(retraceStart) + lines - 1) / lines;
  if (clocks < firstStart) return 0;
  return (clocks - firstStart) / frameClocks + 1;
}

}  // namespace platform
