#include "platform/host/window/picture_tracker.h"

#include <algorithm>
#include <cstring>

#include "platform/hardware/vga_adapter.h"
#include "platform/hardware/vga_renderer.h"
#include "platform/host/window/mouse_arrow.h"

namespace platform::host {

PictureTracker::Shape PictureTracker::shapeOf(VgaAdapter& adapter) {
  Shape shape;
  for (uint8_t i = 0; i < vga_crtc::Count; ++i) shape.crtc[i] = adapter.crtc().reg(i);
  for (uint8_t i = 0; i < vga_attr::Count; ++i)
    shape.attributes[i] = adapter.attributeController().reg(i);
  shape.start = adapter.displayedStartAddress();
  shape.shown = adapter.attributeController().pictureShown();
  return shape;
}

bool PictureTracker::takeRow(const VgaAdapter& adapter, int y) {
  const VgaPlanes& planes = adapter.planes();
  const uint32_t start = shape_->start + static_cast<uint32_t>(y) * adapter.crtc().rowStride();
  uint32_t* kept = &shown_[static_cast<size_t>(y) * static_cast<size_t>(rowBytes_)];
  // Display memory wraps at 64 KB: a row that runs over the end continues at its start.
  const size_t first = start % VgaPlanes::PlaneSize;
  const size_t before =
      std::min<size_t>(static_cast<size_t>(rowBytes_), VgaPlanes::PlaneSize - first);
  const size_t after = static_cast<size_t>(rowBytes_) - before;
  const size_t beforeBytes = before * sizeof(uint32_t);
  const size_t afterBytes = after * sizeof(uint32_t);
  if (std::memcmp(kept, &planes.words[first], beforeBytes) == 0 &&
      std::memcmp(kept + before, &planes.words[0], afterBytes) == 0) {
    return false;
  }
  std::memcpy(kept, &planes.words[first], beforeBytes);
  std::memcpy(kept + before, &planes.words[0], afterBytes);
  return true;
}

std::vector<Rect> PictureTracker::update(VgaAdapter& adapter, std::optional<Point> cursorTip) {
  const Shape shape = shapeOf(adapter);
  const int width = adapter.crtc().visibleColumns() * 8;
  const int height = adapter.crtc().visibleLines();
  const bool whole =
      !shape_ || shape != *shape_ || width != picture_.width || height != picture_.height;
  if (whole) {
    shape_ = shape;
    picture_ = {width, height,
                std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 3)};
    // A panned picture shows part of one more byte at the end of each row.
    rowBytes_ = width / 8 + ((adapter.attributeController().panning() & 0x07) != 0 ? 1 : 0);
    shown_.assign(static_cast<size_t>(rowBytes_) * static_cast<size_t>(height), 0);
  }

  std::vector<bool> dirty(static_cast<size_t>(height), whole);
  for (int y = 0; y < height; ++y) {
    if (takeRow(adapter, y)) dirty[static_cast<size_t>(y)] = true;
  }
  const auto markArrowRows = [&](std::optional<Point> tip) {
    if (!tip) return;
    const Rect area = mouseArrowArea(*tip);
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, height); ++y) {
      dirty[static_cast<size_t>(y)] = true;
    }
  };
  if (cursorTip != cursorTip_) {
    markArrowRows(cursorTip_);
    markArrowRows(cursorTip);
  }

  const VgaPicture source{adapter.planes(), adapter.crtc(), adapter.attributeController(),
                          shape.start};
  std::vector<Rect> bands;
  for (int y = 0; y < height;) {
    if (!dirty[static_cast<size_t>(y)]) {
      ++y;
      continue;
    }
    int end = y;
    while (end < height && dirty[static_cast<size_t>(end)]) ++end;
    renderGraphicsRows(source, picture_, y, end - y);
    bands.push_back({0, y, width, end - y});
    y = end;
  }
  // The arrow goes over whatever was rendered beneath it, moved or not.
  if (cursorTip) drawMouseArrow(picture_, *cursorTip);
  cursorTip_ = cursorTip;
  return bands;
}

}  // namespace platform::host
