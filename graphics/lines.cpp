// Straight lines and styled lines.
#include "graphics/graphics.h"
#include "graphics/line_walk.h"

namespace graphics {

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
    if (x2 < x1) std::swap(x1, x2);
    const Span span = spanOf(x1, x2, y1, state_.pitch);
    uint16_t offset = span.offset;
    if (span.bytesAfterFirst == 0) {
      display_.writeMasked(offset, span.leftMask & span.rightMask);
    } else {
      uint16_t whole = span.bytesAfterFirst;
      if ((static_cast<uint16_t>(x1) & 7) != 0) {
        display_.writeMasked(offset, span.leftMask);
        offset = static_cast<uint16_t>(offset + 1);
        --whole;
      }
      display_.setGraphics(gc::BitMask, 0xFF);
      for (uint16_t i = 0; i < whole; ++i) {
        display_.write(offset, display_.read(offset));
        offset = static_cast<uint16_t>(offset + 1);
      }
      display_.writeMasked(offset, span.rightMask);
    }
  } else {
    // The bit mask is set only where it changes (down a steep line it mostly stays).
    uint8_t gathered = 0;
    int maskSet = -1;
    walkLine(x1, y1, x2, y2, state_.pitch, [&](uint16_t offset, uint8_t mask, bool byteEnds) {
      gathered |= mask;
      if (byteEnds) {
        if (gathered != maskSet) {
          display_.setGraphics(gc::BitMask, gathered);
          maskSet = gathered;
        }
        display_.rewrite(offset);
        gathered = 0;
      }
    });
  }

  restoreLineRegisters();
  state_.penX = penX;
  state_.penY = penY;
}

size_t Graphics::gatherLineMasks(const LineEnds& line, size_t reached) {
  uint8_t* const masks = lineMasks_.data();
  uint16_t* const bytes = lineBytes_.data();
  uint8_t gathered = 0;
  walkLine(line.x1, line.y1, line.x2, line.y2, state_.pitch,
           [&](uint16_t offset, uint8_t mask, bool byteEnds) {
             gathered |= mask;
             if (!byteEnds) return;
             // A line reaches a byte once, so a byte's mask is zero only before its first line.
             if (masks[offset] == 0) bytes[reached++] = offset;
             masks[offset] ^= gathered;
             gathered = 0;
           });
  return reached;
}

void Graphics::moveXorLine(int16_t colour, const LineEnds& from, const LineEnds& to) {
  // An XOR write flips the colour's planes under the mask whatever the byte held, so the two
  // lines' writes may be combined per byte and made in any order.
  if (lineMasks_.empty()) {
    lineMasks_.resize(size_t{1} << 16);
    lineBytes_.resize(size_t{1} << 16);
  }
  const size_t reached = gatherLineMasks(to, gatherLineMasks(from, 0));

  display_.setGraphics(gc::SetReset, static_cast<uint8_t>(colour));
  display_.setGraphics(gc::EnableSetReset, 0x0F);
  display_.setGraphics(gc::DataRotate, static_cast<uint8_t>(raster_op::Xor));
  // Through pointers of their own: the port writes between would have the vectors read again.
  uint8_t* const masks = lineMasks_.data();
  const uint16_t* const bytes = lineBytes_.data();
  int maskSet = -1;
  for (size_t i = 0; i < reached; ++i) {
    const uint16_t offset = bytes[i];
    const uint8_t mask = masks[offset];
    masks[offset] = 0;
    if (mask == 0) continue;
    if (mask != maskSet) {
      display_.setGraphics(gc::BitMask, mask);
      maskSet = mask;
    }
    display_.rewrite(offset);
  }
  restoreLineRegisters();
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
