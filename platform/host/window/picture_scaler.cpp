/*
 * Resamples a changed band of an RGB picture into the output buffer and reports the rectangle it
 * wrote. scaleBand picks the path: when the placed width is a whole multiple of the picture's, it
 * repeats columns and blends at most two source rows; otherwise scaleBandDown weights the source
 * pixels under each output pixel on both axes. Positions are compared in integers by multiplying
 * both sides out, so no fractions accumulate from line to line. Output bounds are rounded
 * outwards, so pixels at a band's edge may also read source pixels just outside it, which must be
 * up to date.
 */
#include "platform/host/window/picture_scaler.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::host {

namespace {

uint32_t packed(const uint8_t* rgb) {
  return (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
}

// Shares are in 256ths, so that a blend needs no division.
constexpr uint32_t WholeShare = 256;

// `firstShare` must be 0 to 256. The shares then add up to 256 and adding half of that rounds to
// nearest, so a channel stays within 255 and cannot spill into its neighbour.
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

// Measures in units where a source row is `outputHeight` tall and an output row `sourceHeight`
// tall. From 200 rows to 480, output row 2 spans 400 to 600 and crosses the source boundary at
// 480, so it takes 80 of 200 parts from row 0, a share of 102, and the rest from row 1. Two rows
// suffice as long as the output is at least as tall as the source.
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

struct Share {
  int source;
  uint32_t share;  // in 256ths
};

// The source lines (rows or columns) that output line `line` of `outputCount` covers, each with the
// part of it that it covers; the last takes what the rounding of the others left.
std::vector<Share> lineShares(int line, int outputCount, int sourceCount) {
  const long long top = static_cast<long long>(line) * sourceCount;
  const long long bottom = top + sourceCount;
  const int first = static_cast<int>(top / outputCount);
  const int last = std::min(static_cast<int>((bottom - 1) / outputCount), sourceCount - 1);
  std::vector<Share> shares;
  uint32_t given = 0;
  for (int source = first; source < last; ++source) {
    const long long part =
        std::min<long long>(bottom, static_cast<long long>(source + 1) * outputCount) -
        std::max<long long>(top, static_cast<long long>(source) * outputCount);
    const auto share = static_cast<uint32_t>((part * WholeShare + sourceCount / 2) / sourceCount);
    shares.push_back({source, share});
    given += share;
  }
  // The clamp keeps the unsigned subtraction from wrapping should the rounded shares exceed the
  // whole.
  shares.push_back({last, WholeShare - std::min(given, WholeShare)});
  return shares;
}

// The output lines that source lines [first, end) reach, when `sourceCount` become `outputCount`.
std::pair<int, int> outputLines(int first, int end, int sourceCount, int outputCount) {
  return {static_cast<int>(static_cast<long long>(first) * outputCount / sourceCount),
          static_cast<int>((static_cast<long long>(end) * outputCount + sourceCount - 1) /
                           sourceCount)};
}

// Below scale 1: every output pixel of the band blends the source pixels it covers.
Rect scaleBandDown(const RgbFrame& picture, const Rect& band, const Rect& placed,
                   std::span<uint32_t> output, int pitch) {
  const auto [firstColumn, endColumn] =
      outputLines(band.x, band.x + band.width, picture.width, placed.width);
  const auto [firstRow, endRow] =
      outputLines(band.y, band.y + band.height, picture.height, placed.height);
  // Column shares are the same for every row, so they are worked out once for the band.
  std::vector<std::vector<Share>> columns;
  for (int column = firstColumn; column < endColumn; ++column) {
    columns.push_back(lineShares(column, placed.width, picture.width));
  }
  for (int row = firstRow; row < endRow; ++row) {
    const std::vector<Share> rows = lineShares(row, placed.height, picture.height);
    uint32_t* out = &output[static_cast<size_t>(placed.y + row) * pitch + placed.x + firstColumn];
    for (const std::vector<Share>& column : columns) {
      uint32_t sums[3] = {0, 0, 0};
      for (const Share& from : rows) {
        const uint8_t* line = &picture.rgb[static_cast<size_t>(from.source) * picture.width * 3];
        for (const Share& across : column) {
          const uint8_t* rgb = line + static_cast<size_t>(across.source) * 3;
          // A pixel's weight is the product of its row and column shares. With 256 on each axis
          // the weights total 65536, and 255 * 65536 still fits in 32 bits.
          const uint32_t weight = from.share * across.share;
          for (int channel = 0; channel < 3; ++channel) sums[channel] += rgb[channel] * weight;
        }
      }
      constexpr uint32_t Whole = WholeShare * WholeShare;
      *out++ = (((sums[0] + Whole / 2) / Whole) << 16) | (((sums[1] + Whole / 2) / Whole) << 8) |
               ((sums[2] + Whole / 2) / Whole);
    }
  }
  return {placed.x + firstColumn, placed.y + firstRow, endColumn - firstColumn, endRow - firstRow};
}

}  // namespace

Rect scaleBand(const RgbFrame& picture, const Rect& band, const Rect& placed,
               std::span<uint32_t> output, int pitch) {
  const int sourceWidth = picture.width;
  const int sourceHeight = picture.height;
  // These sizes are divisors further down, so an empty picture or placement returns an empty
  // rectangle before any division.
  if (sourceWidth <= 0 || sourceHeight <= 0 || placed.width <= 0 || placed.height <= 0) return {};
  // A placed width below the source's always leaves a remainder, so past this line the scale is at
  // least 1.
  if (placed.width % sourceWidth != 0) return scaleBandDown(picture, band, placed, output, pitch);
  const int scale = placed.width / sourceWidth;
  const int firstRow =
      static_cast<int>(static_cast<long long>(band.y) * placed.height / sourceHeight);
  const int endRow = static_cast<int>(
      (static_cast<long long>(band.y + band.height) * placed.height + sourceHeight - 1) /
      sourceHeight);
  const Rect written{placed.x + band.x * scale, placed.y + firstRow, band.width * scale,
                     endRow - firstRow};

  RowSource previous{-1, -1, 0};
  // Null until one row is written, which forces the first row to be computed.
  const uint32_t* previousRow = nullptr;
  for (int row = firstRow; row < endRow; ++row) {
    uint32_t* out = &output[static_cast<size_t>(placed.y + row) * pitch + written.x];
    const RowSource source = rowSource(row, placed.height, sourceHeight);
    // Rows with the same sources and share are identical, so the finished row is copied. From 200
    // rows to 480, output rows 0 and 1 both lie wholly in source row 0.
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
