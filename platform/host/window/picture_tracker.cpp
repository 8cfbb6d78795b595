/*
 * Keeps a rendered copy of the adapter's picture and returns the rectangles that changed since the
 * last update. Each update compares display memory with a kept copy, collecting one bit set of
 * tiles per scan line, and a change of shape or size marks every tile. The tiles under the old and
 * new arrow are added, neighbouring marks are merged into rectangles, and these are rendered. The
 * arrow is drawn last, since rendering would otherwise erase it.
 */
#include "platform/host/window/picture_tracker.h"

#include <algorithm>
#include <bit>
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

// Relies on shape_, rowBytes_ and shown_ matching the current mode, so update must set them first.
PictureTracker::TileSet PictureTracker::takeRow(const VgaAdapter& adapter, int y) {
  const VgaPlanes& planes = adapter.planes();
  const uint32_t start = shape_->start + static_cast<uint32_t>(y) * adapter.crtc().rowStride();
  const auto rowBytes = static_cast<size_t>(rowBytes_);
  uint32_t* kept = &shown_[static_cast<size_t>(y) * rowBytes];
  // Display memory wraps at 64 KB: a row that runs over the end continues at its start.
  const size_t first = start % VgaPlanes::PlaneSize;
  // With a start of FFF0h and 80 bytes to a row, 16 come from the end of memory and 64 from
  // address 0. Joining them in one buffer lets the tile loop below read straight through.
  const size_t before = std::min(rowBytes, VgaPlanes::PlaneSize - first);
  const uint32_t* shown = &planes.words[first];
  if (before < rowBytes) {
    std::memcpy(wrappedRow_.data(), shown, before * sizeof(uint32_t));
    std::memcpy(wrappedRow_.data() + before, &planes.words[0],
                (rowBytes - before) * sizeof(uint32_t));
    shown = wrappedRow_.data();
  }
  TileSet changed = 0;
  for (size_t tile = 0, at = 0; at < rowBytes; ++tile, at += TileBytes) {
    const size_t bytes = std::min(TileBytes, rowBytes - at) * sizeof(uint32_t);
    if (std::memcmp(kept + at, shown + at, bytes) != 0) {
      std::memcpy(kept + at, shown + at, bytes);
      changed |= TileSet{1} << tile;
    }
  }
  return changed;
}

// Byte n of a row shows pixels 8n - pan to 8n + 7 - pan.
PictureTracker::TileSet PictureTracker::tilesShowing(int x, int width) const {
  const int first = std::max(x, 0);
  const int end = std::min(x + width, picture_.width);
  if (first >= end) return 0;
  const int firstTile = (first + pan_) / TilePixels;
  const int lastTile = (end - 1 + pan_) / TilePixels;
  TileSet tiles = 0;
  for (int tile = firstTile; tile <= lastTile; ++tile) tiles |= TileSet{1} << tile;
  return tiles;
}

// The reverse of tilesShowing: with a pan of 3, tile 1 covers columns 61 to 124. Tile 0 would
// start at -3, hence the clamp.
Rect PictureTracker::areaOf(size_t first, size_t end, int y, int height) const {
  const int x = std::max(static_cast<int>(first) * TilePixels - pan_, 0);
  const int right = std::min(static_cast<int>(end) * TilePixels - pan_, picture_.width);
  return {x, y, std::max(right - x, 0), height};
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
    pan_ = adapter.attributeController().panning() & 0x07;
    // A panned picture shows part of one more byte at the end of each row.
    rowBytes_ = width / 8 + (pan_ != 0 ? 1 : 0);
    // Zeroes could equal what display memory holds, so the comparison alone would miss blank rows;
    // that is why a whole update also presets every tile as changed.
    shown_.assign(static_cast<size_t>(rowBytes_) * static_cast<size_t>(height), 0);
  }

  std::vector<TileSet> changed(static_cast<size_t>(height), whole ? tilesShowing(0, width) : 0);
  for (int y = 0; y < height; ++y) changed[static_cast<size_t>(y)] |= takeRow(adapter, y);
  const auto markArrow = [&](std::optional<Point> tip) {
    if (!tip) return;
    const Rect area = mouseArrowArea(*tip);
    const TileSet tiles = tilesShowing(area.x, area.width);
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, height); ++y) {
      changed[static_cast<size_t>(y)] |= tiles;
    }
  };
  if (cursorTip != cursorTip_) {
    // The old place must be rendered again to remove the arrow, and the new one must be among the
    // returned rectangles to reach the window.
    markArrow(cursorTip_);
    markArrow(cursorTip);
  }

  const VgaPicture source{adapter.planes(), adapter.crtc(), adapter.attributeController(),
                          shape.start};
  std::vector<Rect> rects;
  for (int y = 0; y < height;) {
    if (changed[static_cast<size_t>(y)] == 0) {
      ++y;
      continue;
    }
    int end = y;
    TileSet tiles = 0;
    while (end < height && changed[static_cast<size_t>(end)] != 0) {
      // Rows that follow each other share one set: tile 2 in row 10 and tile 3 in row 11 become
      // one rectangle of both tiles over both rows.
      tiles |= changed[static_cast<size_t>(end++)];
    }
    // Each run of tiles, from the left: `tiles` is shifted so that bit 0 stands for tile `at`.
    for (size_t at = 0; tiles != 0;) {
      const int skipped = std::countr_zero(tiles);
      tiles >>= skipped;
      at += static_cast<size_t>(skipped);
      const int run = std::countr_one(tiles);
      const Rect rect = areaOf(at, at + static_cast<size_t>(run), y, end - y);
      renderGraphicsArea(source, picture_, rect);
      rects.push_back(rect);
      // Shifting a 64-bit value by 64 is undefined in C++, so a full run ends the loop explicitly.
      tiles = run < 64 ? tiles >> run : 0;
      at += static_cast<size_t>(run);
    }
    y = end;
  }
  // The arrow goes over whatever was rendered beneath it, moved or not.
  if (cursorTip) drawMouseArrow(picture_, *cursorTip);
  // Remembered so that the next update can find the tiles this arrow covers.
  cursorTip_ = cursorTip;
  return rects;
}

}  // namespace platform::host
