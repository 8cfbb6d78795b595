#pragma once
// What moving an XOR line from one place to another writes, in one pass: each display byte that
// either line reaches, with the mask of the pixels that flip. A byte both lines reach takes the
// masks' difference, and drops out where they cover the same pixels. A meter's needle moves
// between the same few places again and again, so each move is worked out once and kept, as
// offsets from its lines' top-left byte: meters side by side share the moves of their needles.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "graphics/graphics_types.h"
#include "platform/hardware/byte_writes.h"

namespace graphics {

class XorLineMoves {
 public:
  // A byte's offset from the move's base, and its mask as the value written.
  using Write = platform::ByteWrite;
  struct Move {
    uint16_t base;                  // the display offset that the writes' offsets are from
    std::span<const Write> writes;  // valid until the next call
  };

  Move move(const LineEnds& from, const LineEnds& to, int16_t pitch);

 private:
  // The moves kept before starting afresh: a panel's needles make a few hundred.
  static constexpr size_t MovesKept = 8'192;

  // Both lines' ends from the base, packed, and the pitch.
  struct Key {
    uint64_t from;
    uint64_t to;
    int16_t pitch;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const;
  };

  std::vector<Write> workOut(const LineEnds& from, const LineEnds& to, int16_t pitch);

  std::unordered_map<Key, std::vector<Write>, KeyHash> moves_;
  // workOut's masks for every display offset, all zero between calls, and the offsets reached.
  std::vector<uint8_t> masks_;
  std::vector<uint16_t> reached_;
};

}  // namespace graphics
