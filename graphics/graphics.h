#pragma once
// The EGA/VGA graphics library for the 16-colour planar modes: adapter detection, video modes and
// the logical screen; lines, ellipses and window fills; built-in fonts and text; blanking and
// hardware scrolling; saving and restoring screen rectangles.
//
// Every argument is a 16-bit signed integer unless stated; booleans are -1 (true) and 0 (false);
// no operation reports an error. Colours are 0..15; `op` is a raster op (raster_op::Replace, And,
// Or, Xor). Strings are counted strings of bytes (character codes 0..255). Buffers for screen
// images are addresses in the machine's memory (for example a DOS block), and may exceed 64 KB.
// The current font is the BIOS's graphics font: the interrupt 43h vector and the character height
// word at 0040:0085. The library is not reentrant; only the main program calls it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/display_access.h"
#include "graphics/graphics_types.h"
#include "graphics/xor_line_moves.h"
#include "platform/far_pointer.h"
#include "platform/hardware/byte_writes.h"
#include "platform/machine.h"

namespace graphics {

class Graphics {
 public:
  // Places the two built-in fonts in a block of the machine's memory, so that the interrupt 43h
  // vector can point at them.
  explicit Graphics(platform::Machine& machine);
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  ~Graphics();

  // ---- Adapter detection, video modes and the logical screen ----------------------------------
  // BIOS set mode with the low byte of `mode` (bit 7 set: display memory is kept).
  void SetVideoMode(int16_t mode);
  int16_t GetVideoMode();
  // True on any active adapter that answers the EGA information service, a VGA included.
  int16_t IsEgaActive();
  int16_t IsVgaActive();
  // False when the CRTC is at the monochrome base 3B4h.
  int16_t IsColourDisplay();
  // Row pitch, CRTC Offset and the BIOS geometry fields for a logical screen of width x height
  // pixels; the window is not changed. Each quotient (width / 8, height / character height) must
  // stay below 256.
  void SetLogicalScreen(int16_t width, int16_t height);

  // ---- Drawing primitives (no clipping unless stated) -----------------------------------------
  // Both ends included; pen position := (x2, y2).
  void DrawLine(int16_t op, int16_t colour, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  // DrawLine's pixels, each in the next colour of `pattern`; an empty pattern draws nothing.
  void DrawStyledLine(int16_t op, std::string_view pattern, int16_t x1, int16_t y1, int16_t x2,
                      int16_t y2);
  // What DrawLine(Xor, colour, ...) of `from` and then of `to` leaves, in one pass: a byte that
  // both lines reach is written once with the two masks' difference, and not at all where they
  // cover the same pixels. A meter's needle moves so; it is the live display's commonest drawing.
  void moveXorLine(int16_t colour, const LineEnds& from, const LineEnds& to);
  void DrawEllipse(int16_t op, int16_t colour, int16_t xc, int16_t yc, int16_t rx, int16_t ry);
  // Each point only inside the window; nothing at all when yc - ry < 0.
  void DrawEllipseClipped(int16_t op, int16_t colour, int16_t xc, int16_t yc, int16_t rx,
                          int16_t ry);
  // Window fills draw nothing on a window fewer than three rows high; pen := (window x1, y2).
  void FillWindow(int16_t op, int16_t colour);
  // Density 0..4: none, 2/8, 4/8, 6/8 or all pixels in colourA, the rest in colourB.
  void DitherWindow(int16_t op, int16_t density, int16_t colourA, int16_t colourB);
  // pattern[0] is the per-row skew, the other bytes the colours, anchored to absolute x.
  void PatternFillWindow(int16_t op, std::string_view pattern);
  void SetWindow(const WindowRect& rect);
  void GetWindow(WindowRect& rect) const;

  // ---- Fonts and text ------------------------------------------------------------------------
  void UseSegmentFont();
  void UseProportionalFont();
  // The adapter's 8 x 16 set on a VGA, its 8 x 14 set otherwise; returns its address.
  platform::FarPtr UseRomFont();
  int16_t GlyphWidth(int16_t code);
  // mode: text_mode::Transparent or Opaque, plus the raster op. advance 0: proportional widths (8
  // with the ROM font), else the fixed step. Returns the x after the text; an empty text returns
  // the pen x. Only the window's right edge clips the ink.
  int16_t DrawText(int16_t mode, std::string_view text, int16_t x, int16_t y, int16_t fg,
                   int16_t bg, int16_t advance);
  // The same, clipped to the window; -1 when nothing is drawn.
  int16_t DrawTextClipped(int16_t mode, std::string_view text, int16_t x, int16_t y, int16_t fg,
                          int16_t bg, int16_t advance);

  // ---- Blanking and hardware scrolling -------------------------------------------------------
  // Non-zero: picture off; 0: picture on. No attribute register changes.
  void BlankScreen(int16_t blank);
  // (x, y) of the logical screen becomes the top-left visible pixel, in step with the retrace;
  // pen := (x, y). x must stay below 2048.
  void SetDisplayStart(int16_t x, int16_t y);

  // ---- Screen image save and restore ---------------------------------------------------------
  // Stores (x1, y1)-(x2, y2) in the planes of `planes` & 0Fh: a 6-byte header (rows, bytes per
  // row, last-byte mask, plane set), then planes 3..0, left-aligned. Needs 6 + planes * rows *
  // bytes-per-row bytes. Returns -1, or 0 (and writes nothing) when no plane is asked for.
  int16_t SaveImage(int16_t planes, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                    platform::FarPtr buffer);
  // Writes a saved image with its top-left pixel at (x, y), combined by `op`; pen := (x, y).
  void RestoreImage(int16_t op, int16_t x, int16_t y, platform::FarPtr buffer);

  const GraphicsState& state() const { return state_; }
  platform::FarPtr segmentFontAddress() const { return segmentFont_; }
  platform::FarPtr proportionalFontAddress() const { return proportionalFont_; }

 private:
  int16_t drawText(int16_t mode, std::string_view text, int16_t x, int16_t y, int16_t fg,
                   int16_t bg, int16_t advance, bool clipped);
  void useFont(platform::FarPtr font);
  void drawEllipse(int16_t op, int16_t colour, int16_t xc, int16_t yc, int16_t rx, int16_t ry,
                   bool clipped);
  void restoreLineRegisters();

  platform::Machine& machine_;
  DisplayAccess display_;
  GraphicsState state_;
  uint16_t fontSegment_ = 0;
  platform::FarPtr segmentFont_;
  platform::FarPtr proportionalFont_;
  XorLineMoves xorMoves_;
  // The runs of masked writes that lines and text hand over, kept for their room.
  std::vector<platform::MaskedWrite> maskedWrites_;
};

}  // namespace graphics
