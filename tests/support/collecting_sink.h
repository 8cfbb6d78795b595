#pragma once
// A sample sink that keeps every sample it is given, and how many pieces they came in.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/output/sample_sink.h"

namespace test_support {

struct CollectingSink final : platform::SampleSink {
  void consume(std::span<const int16_t> samples) override {
    collected.insert(collected.end(), samples.begin(), samples.end());
    ++pieces;
  }
  std::vector<int16_t> collected;
  int pieces = 0;
};

}  // namespace test_support
