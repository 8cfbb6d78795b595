#include "platform/host/window/picture_scaler.h"

#include <algorithm>
#include <cstring>

namespace platform::host {

namespace {

// Changed runs this close together are sent as one rectangle.
constexpr int JoinGapRows = 4;

uint32_t blend(uint32_t first, uint32_t second, uint32_t firstWeight, uint32_t total) {
  const uint32_t secondWeight = total - firstWeight;
  uint32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t a = (first >> shift) & 0xFF;
    const uint32_t b = (second >> shift) & 0xFF;
    result |= ((a * firstWeight + b * secondWeight + total / 2) / total) << shift;
  }
  return result;
}

// The source rows that output row `row` of `outputHeight` rows covers, and the first one's share.
struct RowSource {
  int first;
  int second;
  uint32_t firstWeight;  // out of the source height
};

RowSource rowSource(int row, int outputHeight, int sourceHeight) {
  const long long top = static_cast<long long>(row) * sourceHeight;
  const long long bottom = top + sourceHeight;
  const int first = static_cast<int>(top / outputHeight);
  const int last = std::min(static_cast<int>((bottom - 1) / outputHeight), sourceHeight - 1);
  if (first >= last) return {first, first, static_cast<uint32_t>(sourceHeight)};
  const long long firstShare = static_cast<long long>(first + 1) * outputHeight - top;
  return {first, last, static_cast<uint32_t>(firstShare)};
}

}  // namespace

std::vector<Rect> changedBands(const RgbPicture& before, const RgbPicture& after) {
  std::vector<Rect> bands;
  const int width = after.size.width;
  int runTop = -1;
  int runBottom = -1;  // last changed row of the run
  int left = width;
  int right = -1;
  const auto closeRun = [&] {
    if (runTop >= 0) bands.push_back({left, runTop, right - left + 1, runBottom - runTop + 1});
    runTop = -1;
    left = width;
    right = -1;
  };
  for (int y = 0; y < after.size.height; ++y) {
    const uint32_t* a = &before.pixels[static_cast<size_t>(y) * width];
    const uint32_t* b = &after.pixels[static_cast<size_t>(y) * width];
    if (std::memcmp(a, b, static_cast<size_t>(width) * sizeof(uint32_t)) == 0) continue;
    int first = 0;
    while (a[first] == b[first]) ++first;
    int last = width - 1;
    while (a[last] == b[last]) --last;
    if (runTop >= 0 && y - runBottom > JoinGapRows) closeRun();
    if (runTop < 0) runTop = y;
    runBottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  closeRun();
  return bands;
}

Rect scaleBand(const RgbPicture& picture, const Rect& band, const Rect& placed,
               std::span<uint32_t> output, int pitch) {
  const int sourceWidth = picture.size.width;
  const int sourceHeight = picture.size.height;
  if (sourceWidth <= 0 || sourceHeight <= 0 || placed.height <= 0) return {};
  const int scale = placed.width / sourceWidth;
  const int firstRow =
      static_cast<int>(static_cast<long long>(band.y) * placed.height / sourceHeight);
  const int endRow = static_cast<int>(
      (static_cast<long long>(band.y + band.height) * placed.height + sourceHeight - 1) /
      sourceHeight);
  const Rect written{placed.x + band.x * scale, placed.y + firstRow, band.width * scale,
                     endRow - firstRow};

  RowSource previous{-1, -1, 0};
  const uint32_t* previousRow = nullptr;
  for (int row = firstRow; row < endRow; ++row) {
    uint32_t* out = &output[static_cast<size_t>(placed.y + row) * pitch + written.x];
    const RowSource source = rowSource(row, placed.height, sourceHeight);
    if (previousRow != nullptr && source.first == previous.first &&
        source.second == previous.second && source.firstWeight == previous.firstWeight) {
      std::memcpy(out, previousRow, static_cast<size_t>(written.width) * sizeof(uint32_t));
    } else {
      const uint32_t* first =
          &picture.pixels[static_cast<size_t>(source.first) * sourceWidth + band.x];
      const uint32_t* second =
          &picture.pixels[static_cast<size_t>(source.second) * sourceWidth + band.x];
      uint32_t* cursor = out;
      for (int x = 0; x < band.width; ++x) {
        const uint32_t colour = source.first == source.second
                                    ? first[x]
                                    : blend(first[x], second[x], source.firstWeight,
                                            static_cast<uint32_t>(sourceHeight));
        std::fill_n(cursor, scale, colour);
        cursor += scale;
      }
    }
    previous = source;
    previousRow = out;
  }
  return written;
}

}  // namespace platform::host
