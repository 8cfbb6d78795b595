// The clip window and the fills of it: one colour, a two-colour dither and a colour string.
#include <array>
#include <bit>

#include "graphics/graphics.h"
#include "graphics/line_walk.h"

namespace graphics {

namespace {
// A set bit takes colourA, a clear one colourB, so densities 0 to 4 give colourA 0, 2, 4, 6 or 8
// pixels of every 8.
constexpr std::array<uint8_t, 5> DitherPatterns{0x00, 0x88, 0x99, 0xEE, 0xFF};
}

// The far edges are stored inclusive: x = 10 and width = 20 give windowX2 = 29. GetWindow adds the
// 1 back.
void Graphics::SetWindow(const WindowRect& rect) {
  state_.windowX1 = rect.x;
  state_.windowY1 = rect.y;
  state_.windowX2 = static_cast<int16_t>(rect.x + rect.width - 1);
  state_.windowY2 = static_cast<int16_t>(rect.y + rect.height - 1);
}

void Graphics::GetWindow(WindowRect& rect) const {
  rect.x = state_.windowX1;
  rect.y = state_.windowY1;
  rect.width = static_cast<int16_t>(state_.windowX2 - state_.windowX1 + 1);
  rect.height = static_cast<int16_t>(state_.windowY2 - state_.windowY1 + 1);
}

// Like the other two fills, this draws nothing in a window of one or two rows.
void Graphics::FillWindow(int16_t op, int16_t colour) {
  if (state_.windowY2 - state_.windowY1 <= 1) return;
  for (int16_t y = state_.windowY1; y <= state_.windowY2; ++y) {
    // Drawn from right to left, so DrawLine leaves the pen at windowX1 of the last row, where the
    // other fills put it.
    DrawLine(op, colour, state_.windowX2, y, state_.windowX1, y);
    // Incrementing past INT16_MAX would not end the loop, so the last possible row leaves it here.
    if (y == INT16_MAX) break;
  }
}

void Graphics::DitherWindow(int16_t op, int16_t density, int16_t colourA, int16_t colourB) {
  // The unsigned cast turns a negative density into a large one, so a single test rejects both
  // ends.
  if (static_cast<uint16_t>(density) >= DitherPatterns.size()) return;
  if (state_.windowY2 - state_.windowY1 <= 1) return;
  const uint8_t pattern = DitherPatterns[static_cast<size_t>(density)];
  display_.setGraphics(gc::SetReset, 0);
  // With Set/Reset enabled on all four planes, the colour comes from that register and not from
  // the byte written.
  display_.setGraphics(gc::EnableSetReset, 0x0F);
  display_.setGraphics(gc::DataRotate, static_cast<uint8_t>(op));
  // A byte's bits of the two colours are apart, so each colour can take the whole window in turn:
  // the same bytes, latches and registers at the end as both colours byte by byte, for a third of
  // the port writes. The bytes between a row's ends share the pattern's mask: one run.
  const auto fillRows = [&](int16_t colour, uint8_t bits) {
    display_.setGraphics(gc::SetReset, static_cast<uint8_t>(colour));
    for (int16_t y = state_.windowY1; y <= state_.windowY2; ++y) {
      const Span span = spanOf(state_.windowX1, state_.windowX2, y, state_.pitch);
      if (span.bytesAfterFirst == 0) {
        display_.writeMasked(span.offset, bits & span.leftMask & span.rightMask);
      } else {
        // maskSet mirrors what the Bit Mask register holds, so setMask can skip a port write that
        // would change nothing. Any new write to that register in this branch must update it.
        uint8_t maskSet = bits & span.leftMask;
        display_.writeMasked(span.offset, maskSet);
        const auto setMask = [&](uint8_t mask) {
          if (mask == maskSet) return;
          display_.setGraphics(gc::BitMask, mask);
          maskSet = mask;
        };
        // A row of just two bytes has no middle, and the run is skipped.
        if (span.bytesAfterFirst > 1) {
          setMask(bits);
          display_.rewriteRun(static_cast<uint16_t>(span.offset + 1),
                              static_cast<uint16_t>(span.bytesAfterFirst - 1));
        }
        setMask(bits & span.rightMask);
        display_.rewrite(static_cast<uint16_t>(span.offset + span.bytesAfterFirst));
      }
      // Turning the pattern by two pixels per row staggers the dither: 88h, then 22h, then 88h
      // again. As bits is the lambda's own copy, both colours start afresh and turn in step, so
      // they stay complementary in every row.
      bits = std::rotr(bits, 2);
      if (y == INT16_MAX) break;
    }
  };
  fillRows(colourA, pattern);
  fillRows(colourB, static_cast<uint8_t>(~pattern));
  restoreLineRegisters();
  state_.penX = state_.windowX1;
  state_.penY = state_.windowY2;
}

// The first byte of the pattern is the skew per row and the rest are the colours, so at least two
// bytes are needed; that also keeps count from being zero in the remainders below.
void Graphics::PatternFillWindow(int16_t op, std::string_view pattern) {
  if (pattern.size() < 2) return;
  const auto count = static_cast<uint16_t>(pattern.size() - 1);
  const auto skew = static_cast<uint8_t>(pattern[0]);
  const std::string_view colours = pattern.substr(1);
  if (state_.windowY2 - state_.windowY1 <= 1) return;

  display_.setGraphics(gc::SetReset, 0);
  display_.setGraphics(gc::EnableSetReset, 0x0F);
  display_.setGraphics(gc::DataRotate, static_cast<uint8_t>(op));
  uint16_t offset = skew;
  for (int16_t y = state_.windowY1; y <= state_.windowY2; ++y) {
    // The colour follows from the screen x, not the distance from the window's edge. With windowX1
    // = 10, skew 1 and 4 colours, the first row starts at (10 + 1) % 4 = 3 and the second at (10 +
    // 2) % 4 = 0, which slants the pattern.
    uint16_t next = static_cast<uint16_t>(static_cast<uint16_t>(state_.windowX1) + offset) % count;
    walkLine(state_.windowX1, y, state_.windowX2, y, state_.pitch,
             [&](uint16_t at, uint8_t mask, bool) {
               // Neighbouring pixels may differ in colour, so each is written alone and walkLine's
               // byte-end flag is ignored.
               display_.setGraphics(gc::SetReset, static_cast<uint8_t>(colours[next]));
               next = static_cast<uint16_t>((next + 1) % count);
               display_.writeMasked(at, mask);
             });
    offset = static_cast<uint16_t>(offset + skew);
    if (y == INT16_MAX) break;
  }
  restoreLineRegisters();
  state_.penX = state_.windowX1;
  state_.penY = state_.windowY2;
}

}  // namespace graphics
