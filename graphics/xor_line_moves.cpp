#include "graphics/xor_line_moves.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <initializer_list>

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

}  // namespace

size_t XorLineMoves::KeyHash::operator()(const Key& key) const {
  return std::hash<uint64_t>{}(key.from ^ std::rotl(key.to, 21) ^
                               uint64_t{static_cast<uint16_t>(key.pitch)} << 7);
}

std::vector<XorLineMoves::Write> XorLineMoves::workOut(const LineEnds& from, const LineEnds& to,
                                                       int16_t pitch) {
  // Each line's masks flip the bytes' masks in the mask table (a line reaches a byte in one
  // stretch): an XOR write flips the colour's planes under the mask whatever the byte held, so a
  // byte of both lines takes one write, of the masks' difference, and the order does not matter.
  if (masks_.empty()) masks_.resize(size_t{1} << 16);
  reached_.clear();
  std::vector<uint16_t>& reached = reached_;
  for (const LineEnds& line : {from, to}) {
    uint8_t gathered = 0;
    walkLine(line.x1, line.y1, line.x2, line.y2, pitch,
             [&](uint16_t offset, uint8_t mask, bool byteEnds) {
               gathered |= mask;
               if (!byteEnds) return;
               if (masks_[offset] == 0) reached.push_back(offset);
               masks_[offset] ^= gathered;
               gathered = 0;
             });
  }
  std::vector<Write> writes;
  writes.reserve(reached.size());
  for (const uint16_t offset : reached) {
    if (masks_[offset] != 0) writes.push_back({.offset = offset, .value = masks_[offset]});
    masks_[offset] = 0;
  }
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
