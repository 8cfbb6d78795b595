#pragma once
// How long an operator goes on sounding once its key is released: the time its envelope takes to
// fall through the chip's whole 96 dB range at its release rate. The chip's table gives 39,280 ms
// at rate 1 and halves it for each rate above; the key scale number, taken as a quarter (KSR
// clear) or in full (KSR set), adds quarter steps to the rate, each step the envelope's increment
// 5/4, 6/4 or 7/4 of the rate's own.

#include <algorithm>
#include <cstdint>

namespace adlib {

inline constexpr uint64_t SlowestReleaseMicroseconds = 39'280'000;  // rate 1, key scale 0
inline constexpr uint64_t NeverReleases = UINT64_MAX;               // rate 0 holds the level

// The key scale number of a channel: its block and the F-number bit the note-select bit picks
// (bit 8 when it is set, bit 9 when it is clear).
constexpr uint8_t KeyScaleNumber(uint8_t block, uint16_t fNumber, bool noteSelect) {
  const auto bit = static_cast<uint8_t>((fNumber >> (noteSelect ? 8 : 9)) & 1);
  return static_cast<uint8_t>(block * 2 + bit);
}

constexpr uint64_t ReleaseMicroseconds(uint8_t releaseRate, uint8_t keyScaleNumber,
                                       bool keyScaleRate) {
  if (releaseRate == 0) return NeverReleases;
  const int offset = keyScaleRate ? keyScaleNumber : keyScaleNumber >> 2;
  const int rate = std::min(releaseRate * 4 + offset, 63);
  const int octave = rate >> 2;  // 1 .. 15
  const int quarter = rate & 3;  // the increment is (4 + quarter) / 4 of the octave's
  return SlowestReleaseMicroseconds * 2 * 4 / ((uint64_t{4} + quarter) << octave);
}

static_assert(ReleaseMicroseconds(1, 0, false) == 39'280'000);
static_assert(ReleaseMicroseconds(15, 0, false) == 2'397);   // the chip's 2.4 ms
static_assert(ReleaseMicroseconds(8, 0, false) == 306'875);  // 306.8 ms
static_assert(ReleaseMicroseconds(8, 15, true) < ReleaseMicroseconds(8, 15, false));

}  // namespace adlib
