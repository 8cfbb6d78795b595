#pragma once
// Where a stream of samples goes: mono, 16-bit signed, in order, in pieces of any length.

#include <cstdint>
#include <span>

namespace platform {

// The largest magnitude a sample can have: that of -32,768.
inline constexpr int LoudestMagnitude = 32'768;

class SampleSink {
 public:
  virtual ~SampleSink() = default;
  virtual void consume(std::span<const int16_t> samples) = 0;
};

}  // namespace platform
