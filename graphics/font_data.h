#pragma once
// The layout of the library's built-in fonts and the two fonts themselves.

#include <array>
#include <cstddef>
#include <cstdint>

namespace graphics {

inline constexpr int FontBlockHeight = 14;

// 256 glyphs of 14 scan lines (glyph c at 14 * c, bit 7 leftmost), then the advance in pixels of
// each character, then a pad byte.
struct FontBlock {
  std::array<uint8_t, 256 * FontBlockHeight> glyphs;
  std::array<uint8_t, 256> widths;
  uint8_t pad;
};
static_assert(offsetof(FontBlock, glyphs) == 0);
static_assert(offsetof(FontBlock, widths) == 3584);
static_assert(offsetof(FontBlock, pad) == 3840);
static_assert(sizeof(FontBlock) == 3841);

// Seven-segment style strokes for 33 to 126, the PC set for 1 to 31 and 127 to 254, all 8 wide.
extern const FontBlock SegmentFont;
// A conventional face for 33 to 126, symbols below, small capitals at 129 to 154 and outlines at
// 160 to 255, with proportional widths.
extern const FontBlock ProportionalFont;

}  // namespace graphics
