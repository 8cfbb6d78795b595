#pragma once
// The adapter's vertical timing on the machine clock: which scan line the beam is on, whether the
// vertical retrace is in progress, and how many retraces have begun since power-on.

#include <cstdint>

namespace platform {

class VgaCrtc;

struct VgaFrameTiming {
  uint64_t frameClocks = 1;  // 8253 input clocks per frame
  int totalLines = 1;
  int visibleLines = 1;
  int retraceStart = 0;  // first line of the vertical retrace
  int retraceEnd = 1;    // first line after it

  // `frameRateHz` is what the mode's dot clock and totals come to on the attached display.
  static VgaFrameTiming from(const VgaCrtc& crtc, int frameRateHz);

  int lineAt(uint64_t clocks) const;
  bool inVerticalRetrace(uint64_t clocks) const;
  // Display enable is off in the vertical blank and in the horizontal blank at each line's end.
  bool displayInactive(uint64_t clocks) const;
  uint64_t retracesBegunBy(uint64_t clocks) const;
};

}  // namespace platform
