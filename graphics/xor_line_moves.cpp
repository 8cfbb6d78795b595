#include "graphics/xor_line_moves.h"

#include <algorithm>
#include <bit>
#include <functional>

#include "graphics/line_walk.h"

namespace graphics {

namespace {

uint64_t packed(const LineEnds& line) {
  return uint64_t{static_cast<uint16_t>(line.x1)} | uint64_t{static_cast<uint16_t>(line.y1)} << 16 |
         uint64_t{static_cast<uint16_t>(line.x2)} << 32 |
         uint64_t{static_cast<uint16_t>(line.y2)} << 48;
}

LineEnds shifted(const LineEnds& line, int16_t dx, int16_t dy) {
  return {static_cast<int16_t>(line.x1 - dx), static_cast<int16_t>(line.y1 - dy),
          static_cast<int16_t>(line.x2 - dx), static_cast<int16_t>(line.y2 - dy)};
}

// A line's bytes with the masks of its pixels in each: it reaches a byte in one stretch.
void addLineBytes(const LineEnds& line, int16_t pitch, std::vector<XorLineMoves::Write>& bytes) {
  uint8_t gathered = 0;
  walkLine(line.x1, line.y1, line.x2, line.y2, pitch,
           [&](uint16_t offset, uint8_t mask, bool byteEnds) {
             gathered |= mask;
             if (!byteEnds) return;
             bytes.push_back({offset, gathered});
             gathered = 0;
           });
}

}  // namespace

size_t XorLineMoves::KeyHash::operator()(const Key& key) const {
  return std::hash<uint64_t>{}(key.from ^ std::rotl(key.to, 21) ^
                               uint64_t{static_cast<uint16_t>(key.pitch)} << 7);
}

std::vector<XorLineMoves::Write> XorLineMoves::workOut(const LineEnds& from, const LineEnds& to,
                                                       int16_t pitch) {
  std::vector<Write> bytes;
  bytes.reserve(256);
  addLineBytes(from, pitch, bytes);
  addLineBytes(to, pitch, bytes);
  std::sort(bytes.begin(), bytes.end(),
            [](const Write& a, const Write& b) { return a.offset < b.offset; });
  // A byte of both lines: an XOR write flips the colour's planes under the mask whatever the byte
  // held, so the two writes combine into one and the writes may be made in any order.
  std::vector<Write> writes;
  writes.reserve(bytes.size());
  for (const Write& byte : bytes) {
    if (!writes.empty() && writes.back().offset == byte.offset) {
      writes.back().mask ^= byte.mask;
    } else {
      writes.push_back(byte);
    }
  }
  std::erase_if(writes, [](const Write& write) { return write.mask == 0; });
  writes.shrink_to_fit();
  return writes;
}

XorLineMoves::Move XorLineMoves::move(const LineEnds& from, const LineEnds& to, int16_t pitch) {
  // A shift by whole bytes and rows moves every byte's offset by the same amount and keeps its
  // mask; x only while no end lies left of the screen, whose offsets do not follow the shift.
  const int16_t left = std::min({from.x1, from.x2, to.x1, to.x2});
  const int16_t top = std::min({from.y1, from.y2, to.y1, to.y2});
  const auto dx = static_cast<int16_t>(left >= 0 ? left & ~7 : 0);
  const LineEnds ownFrom = shifted(from, dx, top);
  const LineEnds ownTo = shifted(to, dx, top);
  const uint16_t base = pixelAddress(dx, top, pitch).offset;

  const Key key{packed(ownFrom), packed(ownTo), pitch};
  auto known = moves_.find(key);
  if (known == moves_.end()) {
    if (moves_.size() >= MovesKept) moves_.clear();
    known = moves_.emplace(key, workOut(ownFrom, ownTo, pitch)).first;
  }
  return {base, known->second};
}

}  // namespace graphics
