// Saving a screen rectangle plane by plane into memory, and writing it back anywhere.
#include "graphics/screen_image.h"

#include <vector>

#include "graphics/graphics.h"
#include "platform/far_pointer.h"
#include "platform/hardware/memory.h"

namespace graphics {

namespace {

// A cursor over a buffer that may run past 64 KB: addresses are kept linear.
class BufferCursor {
 public:
  BufferCursor(platform::Memory& memory, platform::FarPtr start)
      : memory_(memory), linear_(start.linear()) {}
  // Stepping the linear address, not an offset, lets the buffer cross a segment boundary without
  // wrapping.
  void put(uint8_t value) {
    memory_.write8(here(), value);
    ++linear_;
  }
  uint8_t take() {
    const uint8_t value = memory_.read8(here());
    ++linear_;
    return value;
  }
  void put16(uint16_t value) {
    put(static_cast<uint8_t>(value));
    put(static_cast<uint8_t>(value >> 8));
  }
  // The low byte is taken in a statement of its own, because the operands of a single expression
  // could be evaluated in either order.
  uint16_t take16() {
    const uint8_t low = take();
    return static_cast<uint16_t>(low | (take() << 8));
  }

 private:
  // The pointer is rebuilt for each byte with an offset below 16: linear 12345h becomes 1234:0005.
  platform::FarPtr here() const {
    return {static_cast<uint16_t>(linear_ & 0x0F), static_cast<uint16_t>(linear_ >> 4)};
  }
  platform::Memory& memory_;
  uint32_t linear_;
};

}  // namespace

// Returns False before the pen, the registers or the buffer are touched when no plane is chosen.
// The corners are inclusive and must be ordered, since the differences are stored unsigned.
int16_t Graphics::SaveImage(int16_t planes, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                            platform::FarPtr buffer) {
  const auto planeSet = static_cast<uint8_t>(planes & 0x0F);
  if (planeSet == 0) return False;
  state_.penX = x1;
  state_.penY = y1;
  // This is the distance between the edges, one less than the pixel count. For x1 = 3 and x2 = 12
  // it is 9, giving 2 bytes per row and a last mask of C0h: 8 pixels and 2 more.
  const auto width = static_cast<uint16_t>(x2 - x1);
  const ImageHeader header{static_cast<uint16_t>(y2 - y1 + 1),
                           static_cast<uint16_t>((width >> 3) + 1),
                           static_cast<uint8_t>(0xFF << (7 - (width & 7))), planeSet};
  BufferCursor out(machine_.memory(), buffer);
  // The fields go out one by one in the order and widths of ImageHeader, and RestoreImage takes
  // them back in the same order.
  out.put16(header.rows);
  out.put16(header.bytesPerRow);
  out.put(header.lastByteMask);
  out.put(header.planeSet);

  // Mode 0 includes read mode 0, in which a read returns the byte of the plane picked by Read Map
  // Select.
  display_.setGraphics(gc::Mode, 0);
  const auto shift = static_cast<uint8_t>(static_cast<uint16_t>(x1) & 7);
  for (int plane = 3; plane >= 0; --plane) {
    // Planes that are not chosen take no room in the buffer, so the reader must skip the same ones
    // to stay in step.
    if (((planeSet >> plane) & 1) == 0) continue;
    display_.setGraphics(gc::ReadMapSelect, static_cast<uint8_t>(plane));
    for (uint16_t j = 0; j < header.rows; ++j) {
      const uint16_t row = pixelAddress(x1, static_cast<int16_t>(y1 + j), state_.pitch).offset;
      for (uint16_t i = 0; i < header.bytesPerRow; ++i) {
        const auto at = static_cast<uint16_t>(row + i);
        // The two bytes read as one word and rotated, so the pixel at x1 lands in bit 7.
        const uint16_t word = static_cast<uint16_t>((display_.read(at) << 8) |
                                                    display_.read(static_cast<uint16_t>(at + 1)));
        // With x1 = 3 and bytes 12h and 34h, the word 1234h shifted by 3 is 91A0h, and 91h is
        // stored.
        auto stored = static_cast<uint8_t>(static_cast<uint16_t>(word << shift) >> 8);
        // Pixels to the right of x2 are cleared, so they never enter the image.
        if (i + 1 == header.bytesPerRow) stored &= header.lastByteMask;
        out.put(stored);
      }
    }
  }
  return True;
}

void Graphics::RestoreImage(int16_t op, int16_t x, int16_t y, platform::FarPtr buffer) {
  BufferCursor in(machine_.memory(), buffer);
  ImageHeader header{};
  header.rows = in.take16();
  header.bytesPerRow = in.take16();
  header.lastByteMask = in.take();
  header.planeSet = in.take();
  const auto shift = static_cast<uint8_t>(static_cast<uint16_t>(x) & 7);
  const uint16_t n = header.bytesPerRow;
  const uint8_t mask = header.lastByteMask;

  display_.setGraphics(gc::DataRotate, static_cast<uint8_t>(op));
  // In read mode 1 with Colour Don't Care 0 no plane is compared, so a read yields FFh whatever
  // the screen holds, while still loading the latches that the logic operation and the Bit Mask
  // need.
  display_.setGraphics(gc::Mode, gc::WriteMode0ReadMode1);
  display_.setGraphics(gc::ColourDontCare, 0);
  display_.setGraphics(gc::BitMask, 0xFF);
  const auto put = [this](uint16_t offset, uint8_t bitMask, uint8_t value) {
    // An empty mask would change no pixel, which lets the callers below pass the spill-over byte
    // without testing whether anything spills.
    if (bitMask == 0) return;
    display_.setGraphics(gc::BitMask, bitMask);
    display_.readThenWrite(offset, value);
  };
  // An image byte straddles two screen bytes: with shift 3, high gives the five pixels for the
  // first and low the three for the second. With shift 0, low gives 0.
  const auto high = [shift](uint8_t b) { return static_cast<uint8_t>(b >> shift); };
  const auto low = [shift](uint8_t b) { return static_cast<uint8_t>(b << (8 - shift)); };

  std::vector<uint8_t> row(n);
  for (int plane = 3; plane >= 0; --plane) {
    if (((header.planeSet >> plane) & 1) == 0) continue;
    // Only this plane is writable, so planes absent from the image keep their contents.
    display_.setMapMask(static_cast<uint8_t>(1 << plane));
    for (uint16_t j = 0; j < header.rows; ++j) {
      // The row is taken from the buffer before anything is drawn, because a middle byte needs its
      // left neighbour too.
      for (uint8_t& b : row) b = in.take();
      // A header of no bytes per row (a buffer SaveImage never wrote) draws nothing.
      if (n == 0) continue;
      const uint16_t at = pixelAddress(x, static_cast<int16_t>(y + j), state_.pitch).offset;
      // Aligned rows of full bytes need no shifting and a single Bit Mask for the whole row.
      if (shift == 0 && mask == 0xFF) {
        display_.setGraphics(gc::BitMask, 0xFF);
        for (uint16_t i = 0; i < n; ++i)
          display_.readThenWrite(static_cast<uint16_t>(at + i), row[i]);
      } else if (n == 1) {
        // One image byte can still touch two screen bytes: mask C0h at shift 7 splits into 01h and
        // 80h.
        put(at, high(mask), high(row[0]));
        put(static_cast<uint16_t>(at + 1), low(mask), low(row[0]));
      } else {
        // The mask protects the pixels to the left of x.
        put(at, static_cast<uint8_t>(0xFF >> shift), high(row[0]));
        for (uint16_t i = 1; i + 1 < n; ++i) {
          put(static_cast<uint16_t>(at + i), 0xFF,
              static_cast<uint8_t>(low(row[i - 1]) | high(row[i])));
        }
        // The bits carried over from the previous byte are all valid; those of the last byte count
        // only as far as its mask reaches.
        put(static_cast<uint16_t>(at + n - 1), static_cast<uint8_t>(low(0xFF) | high(mask)),
            static_cast<uint8_t>(low(row[n - 2]) | high(row[n - 1])));
        // Mask FFh at shift 3 leaves E0h to write here; mask C0h leaves 0, and put skips it.
        put(static_cast<uint16_t>(at + n), low(mask), low(row[n - 1]));
      }
    }
  }

  // Later drawing, moveXorLine among it, relies on finding write mode 0 and Bit Mask FFh, so the
  // registers go back to their resting values.
  display_.setMapMask(0x0F);
  display_.setGraphics(gc::DataRotate, 0);
  display_.setGraphics(gc::Mode, 0);
  display_.setGraphics(gc::ColourDontCare, 0x0F);
  display_.setGraphics(gc::BitMask, 0xFF);
  state_.penX = x;
  state_.penY = y;
}

}  // namespace graphics
