/*
 * Keeps both built-in fonts in one DOS block, allocated and filled on construction and released on
 * destruction, so the font addresses hold only while the object lives.
 */
#include "graphics/graphics.h"

#include <algorithm>
#include <stdexcept>

#include "graphics/font_data.h"
#include "platform/far_pointer.h"
#include "platform/firmware/dos.h"

namespace graphics {

namespace {
constexpr uint32_t FontBytes = sizeof(FontBlock);
// Rounded up to whole 16-byte paragraphs: 2 * 3841 = 7682 bytes need 481.
constexpr uint32_t FontParagraphs = (2 * FontBytes + 15) / 16;
}  // namespace

Graphics::Graphics(platform::Machine& machine) : machine_(machine), display_(machine) {
  fontSegment_ = machine_.dos().allocate(FontParagraphs);
  if (fontSegment_ == 0) throw std::runtime_error("no memory for the graphics fonts");
  segmentFont_ = {0, fontSegment_};
  proportionalFont_ = {static_cast<uint16_t>(FontBytes), fontSegment_};
  const auto place = [this](platform::FarPtr at, const FontBlock& font) {
    // A raw copy works because FontBlock holds only bytes without padding, so glyphs and widths
    // keep their offsets.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&font);
    auto target = machine_.memory().bytes(at, FontBytes);
    std::copy(bytes, bytes + FontBytes, target.begin());
  };
  place(segmentFont_, SegmentFont);
  place(proportionalFont_, ProportionalFont);
}

Graphics::~Graphics() {
  machine_.dos().release(fontSegment_);
}

}  // namespace graphics
