// Ellipse outlines by the midpoint method, unclipped and clipped to the window.
#include "graphics/graphics.h"

namespace graphics {

namespace {

// One of the four plotting positions: a display address and a one-bit mask that move by deltas as
// x grows (leftwards or rightwards) and y shrinks (towards the centre row).
struct Plotter {
  uint16_t offset;
  uint8_t mask;
  int16_t x;
  int16_t y;

  void stepLeft() {
    --x;
    mask = static_cast<uint8_t>(mask << 1);
    if (mask == 0) {
      mask = 0x01;
      offset = static_cast<uint16_t>(offset - 1);
    }
  }
  void stepRight() {
    ++x;
    mask = static_cast<uint8_t>(mask >> 1);
    if (mask == 0) {
      mask = 0x80;
      offset = static_cast<uint16_t>(offset + 1);
    }
  }
  void stepRow(int rows, int16_t pitch) {
    y = static_cast<int16_t>(y + rows);
    offset = static_cast<uint16_t>(offset + rows * pitch);
  }
};

}  // namespace

void Graphics::DrawEllipse(int16_t op, int16_t colour, int16_t xc, int16_t yc, int16_t rx,
                           int16_t ry) {
  drawEllipse(op, colour, xc, yc, rx, ry, false);
}

void Graphics::DrawEllipseClipped(int16_t op, int16_t colour, int16_t xc, int16_t yc, int16_t rx,
                                  int16_t ry) {
  drawEllipse(op, colour, xc, yc, rx, ry, true);
}

void Graphics::drawEllipse(int16_t op, int16_t colour, int16_t xc, int16_t yc, int16_t rx,
                           int16_t ry, bool clipped) {
  if (clipped && yc - ry < 0) return;
  display_.setGraphics(gc::Mode, 0);
  display_.setGraphics(gc::DataRotate, static_cast<uint8_t>(op));
  display_.setGraphics(gc::SetReset, static_cast<uint8_t>(colour));
  display_.setGraphics(gc::EnableSetReset, 0x0F);

  const uint16_t a = static_cast<uint16_t>(rx);
  const uint16_t b = static_cast<uint16_t>(ry);
  // The decision terms are 32-bit numbers that wrap, as the algorithm has them: they are kept
  // unsigned and read as signed where their sign is tested or they are halved.
  const auto asSigned = [](uint32_t value) { return static_cast<int32_t>(value); };
  const uint32_t A2 = uint32_t{a} * a;
  const uint32_t B2 = uint32_t{b} * b;
  const uint32_t twoA2 = 2 * A2;
  const uint32_t twoB2 = 2 * B2;
  int32_t x = 0;
  int32_t y = b;
  uint32_t tx = 0;
  uint32_t ty = twoA2 * b;
  uint32_t d = static_cast<uint32_t>(asSigned(A2) / 4) + B2 - A2 * b;

  const int16_t pitch = state_.pitch;
  const auto start = [&](int16_t row) {
    const PixelAddress at = pixelAddress(xc, row, pitch);
    return Plotter{at.offset, at.mask, xc, row};
  };
  Plotter leftLower = start(static_cast<int16_t>(yc + ry));
  Plotter leftUpper = start(static_cast<int16_t>(yc - ry));
  Plotter rightLower = leftLower;
  Plotter rightUpper = leftUpper;

  const auto plot = [&](const Plotter& p) {
    if (clipped && (p.x < state_.windowX1 || p.x > state_.windowX2 || p.y < state_.windowY1 ||
                    p.y > state_.windowY2)) {
      return;
    }
    display_.writeMasked(p.offset, p.mask);
  };
  const auto plotSet = [&] {
    plot(leftLower);
    plot(leftUpper);
    plot(rightLower);
    plot(rightUpper);
  };
  const auto stepX = [&] {
    ++x;
    leftLower.stepLeft();
    leftUpper.stepLeft();
    rightLower.stepRight();
    rightUpper.stepRight();
  };
  const auto stepY = [&] {
    --y;
    leftLower.stepRow(-1, pitch);
    rightLower.stepRow(-1, pitch);
    leftUpper.stepRow(1, pitch);
    rightUpper.stepRow(1, pitch);
  };

  while (asSigned(tx - ty) < 0) {
    plotSet();
    if (asSigned(d) >= 0) {
      stepY();
      ty -= twoA2;
      d -= ty;
    }
    stepX();
    tx += twoB2;
    d += tx + B2;
  }
  const uint32_t D = A2 - B2;
  d += static_cast<uint32_t>(asSigned(D + static_cast<uint32_t>(asSigned(D) >> 1) - tx - ty) >> 1);
  do {
    plotSet();
    if (asSigned(d) < 0) {
      stepX();
      tx += twoB2;
      d += tx;
    }
    ty -= twoA2;
    d += A2 - ty;
    stepY();
  } while (y >= 0);

  display_.setGraphics(gc::BitMask, 0xFF);
  display_.setGraphics(gc::DataRotate, 0);
  display_.setGraphics(gc::EnableSetReset, 0);
}

}  // namespace graphics
