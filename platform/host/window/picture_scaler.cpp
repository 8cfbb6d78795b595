#include "platform/host/window/picture_scaler.h"

#include <algorithm>
#include <cstring>

namespace platform::host {

namespace {

uint32_t packed(const uint8_t* rgb) {
  return (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
}

// Shares are in 256ths, so that a blend needs no division.
constexpr uint32_t WholeShare = 256;

uint32_t blend(const uint8_t* first, const uint8_t* second, uint32_t firstShare) {
  const uint32_t secondShare = WholeShare - firstShare;
  uint32_t result = 0;
  for (int channel = 0; channel < 3; ++channel) {
    const uint32_t mixed =
        (first[channel] * firstShare + second[channel] * secondShare + WholeShare / 2) / WholeShare;
    result = (result << 8) | mixed;
  }
  return result;
}

// The source rows that output row `row` of `outputHeight` rows covers, and the first one's share.
struct RowSource {
  int first;
  int second;
  uint32_t firstShare;  // in 256ths
};

RowSource rowSource(int row, int outputHeight, int sourceHeight) {
  const long long top = static_cast<long long>(row) * sourceHeight;
  const long long bottom = top + sourceHeight;
  const int first = static_cast<int>(top / outputHeight);
  const int last = std::min(static_cast<int>((bottom - 1) / outputHeight), sourceHeight - 1);
  if (first >= last) return {first, first, WholeShare};
  const long long firstPart =
      static_cast<long long>(first + 1) * outputHeight - top;  // of sourceHeight
  return {first, last,
          static_cast<uint32_t>((firstPart * WholeShare + sourceHeight / 2) / sourceHeight)};
}

}  // namespace

Rect scaleBand(const RgbFrame& picture, const Rect& band, const Rect& placed,
               std::span<uint32_t> output, int pitch) {
  const int sourceWidth = picture.width;
  const int sourceHeight = picture.height;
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
        source.second == previous.second && source.firstShare == previous.firstShare) {
      std::memcpy(out, previousRow, static_cast<size_t>(written.width) * sizeof(uint32_t));
    } else {
      const uint8_t* first =
          &picture.rgb[(static_cast<size_t>(source.first) * sourceWidth + band.x) * 3];
      const uint8_t* second =
          &picture.rgb[(static_cast<size_t>(source.second) * sourceWidth + band.x) * 3];
      uint32_t* cursor = out;
      for (int x = 0; x < band.width; ++x) {
        const uint32_t colour = source.first == source.second
                                    ? packed(first + 3 * x)
                                    : blend(first + 3 * x, second + 3 * x, source.firstShare);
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
