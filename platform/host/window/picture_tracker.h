#pragma once
// The adapter's picture, kept up to date row by row for the window. A look at the adapter finds
// the scan lines whose display memory changed since the last look (comparing the bytes each line
// shows in the four planes) and renders only those; a change of a register that shapes the picture
// (CRTC, attribute controller, the start address the display latched) renders it all. The mouse
// arrow is drawn over the result, and the lines it covered are rendered again when it moves.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/hardware/rgb_frame.h"
#include "platform/hardware/vga_registers.h"
#include "platform/host/window/window_layout.h"

namespace platform {
class VgaAdapter;
}

namespace platform::host {

class PictureTracker {
 public:
  // Brings the picture up to date with the adapter, with the arrow at `cursorTip` (none: no
  // arrow), and returns the bands of rows (full width, in mode pixels) that changed.
  std::vector<Rect> update(VgaAdapter& adapter, std::optional<Point> cursorTip);

  const RgbFrame& picture() const { return picture_; }

 private:
  struct Shape {
    std::array<uint8_t, vga_crtc::Count> crtc{};
    std::array<uint8_t, vga_attr::Count> attributes{};
    uint16_t start = 0;
    bool shown = false;
    friend bool operator==(const Shape&, const Shape&) = default;
  };

  static Shape shapeOf(VgaAdapter& adapter);
  // Copies the bytes that row `y` shows into the kept copy; true when they differ from it.
  bool takeRow(const VgaAdapter& adapter, int y);

  RgbFrame picture_;
  std::optional<Shape> shape_;
  int rowBytes_ = 0;             // addresses of display memory that a row shows
  std::vector<uint32_t> shown_;  // the four planes' bytes at those addresses, row after row
  std::optional<Point> cursorTip_;
};

}  // namespace platform::host
