// Straight lines and styled lines.
#include <vector>

#include "graphics/graphics.h"
#include "graphics/line_walk.h"

namespace graphics {

namespace {
// Up to this many whole bytes, a line's bytes cost less as masked writes than as a string move
// after a Bit Mask of its own.
constexpr uint16_t ShortRunBytes = 8;
}  // namespace

void Graphics::restoreLineRegisters() {
  display_.setGraphics(gc::SetReset, 0);
  display_.setGraphics(gc::EnableSetReset, 0);
  display_.setGraphics(gc::DataRotate, 0);
  display_.setGraphics(gc::BitMask, 0xFF);
}

void Graphics::DrawLine(int16_t op, int16_t colour, int16_t x1, int16_t y1, int16_t x2,
                        int16_t y2) {
  display_.setGraphics(gc::SetReset, static_cast<uint8_t>(colour));
  display_.setGraphics(gc::EnableSetReset, 0x0F);
  display_.setGraphics(gc::DataRotate, static_cast<uint8_t>(op));
  const int16_t penX = x2;
  const int16_t penY = y2;

  if (x1 != x2 && y1 == y2) {
    // A horizontal run: the partial bytes at the ends by their masks, the bytes between whole.
    // A short line's bytes are handed over as one run of masked writes (the byte written does not
    // matter, as every plane takes Set/Reset); a long one's whole bytes as one string move.
    if (x2 < x1) std::swap(x1, x2);
    const Span span = spanOf(x1, x2, y1, state_.pitch);
    std::vector<platform::MaskedWrite>& writes = maskedWrites_;
    writes.clear();
    const auto add = [&writes](uint16_t offset, uint8_t bitMask) {
      writes.push_back({.offset = offset, .bitMask = bitMask, .value = 0});
    };
    if (span.bytesAfterFirst == 0) {
      add(span.offset, span.leftMask & span.rightMask);
      display_.writeMaskedEach(writes);
    } else {
      uint16_t offset = span.offset;
      uint16_t whole = span.bytesAfterFirst;
      if ((static_cast<uint16_t>(x1) & 7) != 0) {
        add(offset, span.leftMask);
        offset = static_cast<uint16_t>(offset + 1);
        --whole;
      }
      const auto last = static_cast<uint16_t>(offset + whole);
      if (whole <= ShortRunBytes) {
        for (; offset != last; offset = static_cast<uint16_t>(offset + 1)) add(offset, 0xFF);
        add(last, span.rightMask);
        display_.writeMaskedEach(writes);
      } else {
        add(last, span.rightMask);
        display_.writeMaskedEach(writes);
        display_.setGraphics(gc::BitMask, 0xFF);
        display_.rewriteRun(offset, whole);
      }
    }
  } else {
    // Each byte with the Bit Mask of its pixels, the line's bytes handed over as one run; the byte
    // written does not matter, as every plane takes Set/Reset.
    std::vector<platform::MaskedWrite>& writes = maskedWrites_;
    writes.clear();
    uint8_t gathered = 0;
    walkLine(x1, y1, x2, y2, state_.pitch, [&](uint16_t offset, uint8_t mask, bool byteEnds) {
      gathered |= mask;
      if (byteEnds) {
        writes.push_back({.offset = offset, .bitMask = gathered, .value = 0});
        gathered = 0;
      }
    });
    display_.writeMaskedEach(writes);
  }

  restoreLineRegisters();
  state_.penX = penX;
  state_.penY = penY;
}

void Graphics::moveXorLine(int16_t colour, const LineEnds& from, const LineEnds& to) {
  // Each byte's mask is its data byte, XORed into the colour's planes alone through the Map Mask:
  // no byte needs a Bit Mask of its own (write mode 3 would do the same, but an EGA has none).
  // Every drawing leaves Enable Set/Reset 0, write mode 0 and the Bit Mask FFh, as this one
  // writes; it leaves the rest as a line does.
  display_.setGraphics(gc::DataRotate, static_cast<uint8_t>(raster_op::Xor));
  display_.setMapMask(static_cast<uint8_t>(colour & 0x0F));
  const XorLineMoves::Move move = xorMoves_.move(from, to, state_.pitch);
  display_.readThenWriteEach(move.base, move.writes);
  display_.setMapMask(0x0F);
  display_.setGraphics(gc::DataRotate, 0);
  display_.setGraphics(gc::SetReset, 0);
  state_.penX = to.x2;
  state_.penY = to.y2;
}

void Graphics::DrawStyledLine(int16_t op, std::string_view pattern, int16_t x1, int16_t y1,
                              int16_t x2, int16_t y2) {
  if (pattern.empty()) return;
  display_.setGraphics(gc::SetReset, 0);
  display_.setGraphics(gc::EnableSetReset, 0x0F);
  display_.setGraphics(gc::DataRotate, static_cast<uint8_t>(op));
  size_t next = 0;
  walkLine(x1, y1, x2, y2, state_.pitch, [&](uint16_t offset, uint8_t mask, bool) {
    display_.setGraphics(gc::SetReset, static_cast<uint8_t>(pattern[next]));
    next = (next + 1) % pattern.size();
    display_.writeMasked(offset, mask);
  });
  restoreLineRegisters();
  state_.penX = x2;
  state_.penY = y2;
}

}  // namespace graphics
