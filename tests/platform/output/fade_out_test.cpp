// The fade-out at the end of the output: the sound as it came before the fade, then the level
// falling as the cube of the part still to come to silence at the fade's end, in arithmetic that
// gives the same samples however the stream is cut into pieces.
#include "platform/output/fade_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/support/collecting_sink.h"

namespace platform {
namespace {

using test_support::CollectingSink;

// A loud saw that passes through every sign and size, full scale included.
std::vector<int16_t> saw(size_t length) {
  std::vector<int16_t> samples(length);
  for (size_t i = 0; i < length; ++i) {
    samples[i] = static_cast<int16_t>(static_cast<int>(i * 997 % 65'536) - 32'768);
  }
  return samples;
}

std::vector<int16_t> faded(const std::vector<int16_t>& input,
                           const std::vector<std::pair<uint64_t, uint64_t>>& fades, size_t piece) {
  CollectingSink sink;
  FadeOut stage(sink);
  for (const auto& [start, end] : fades) stage.fade(start, end);
  for (size_t at = 0; at < input.size(); at += piece) {
    stage.consume(std::span(input).subspan(at, std::min(piece, input.size() - at)));
  }
  return sink.collected;
}

TEST(FadeOut, TheGainIsTheCubeOfThePartStillToComeFromFullToNothing) {
  for (const uint64_t length : {uint64_t{1}, uint64_t{3}, uint64_t{1'000}, uint64_t{220'500},
                                uint64_t{86'400} * 192'000, FadeOut::LongestFade}) {
    EXPECT_EQ(FadeOut::gainAt(length, length), FadeOut::FullGain) << length;
    EXPECT_EQ(FadeOut::gainAt(0, length), 0u) << length;
    uint32_t before = FadeOut::FullGain;
    for (int step = 1000; step >= 0; --step) {
      const uint64_t remaining = length * static_cast<uint64_t>(step) / 1000;
      const uint32_t gain = FadeOut::gainAt(remaining, length);
      const double part = static_cast<double>(remaining) / static_cast<double>(length);
      // The part cut to 24 bits loses less than a step, three in its cube, and each product one
      // more: 3e-7, a hundredth of a 16-bit step at full scale.
      EXPECT_NEAR(gain, part * part * part * FadeOut::FullGain, 5) << remaining << " of " << length;
      EXPECT_LE(gain, before) << "the level only falls";
      before = gain;
    }
  }
  // Half way the sound is an eighth of its level: -18 dB.
  EXPECT_EQ(FadeOut::gainAt(500, 1000), FadeOut::FullGain / 8);
}

TEST(FadeOut, ASampleTimesAGainRoundsHalfAwayFromZeroAlike) {
  const uint32_t half = FadeOut::FullGain / 2;
  const struct {
    int16_t sample;
    uint32_t gain;
    int16_t product;
  } cases[] = {
      {32'767, FadeOut::FullGain, 32'767},
      {-32'768, FadeOut::FullGain, -32'768},
      {3, half, 2},
      {-3, half, -2},
      {1, half - 1, 0},
      {-1, half - 1, 0},
      {1000, FadeOut::FullGain / 8, 125},
      {-32'768, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FadeOut::scaled(c.sample, c.gain), c.product) << c.sample << " x " << c.gain;
  }
}

TEST(FadeOut, LeavesTheSoundBeforeTheFadeAsItWasAndSilencesItAfter) {
  const std::vector<int16_t> input = saw(10'000);
  struct Case {
    const char* what;
    std::vector<std::pair<uint64_t, uint64_t>> fades;
    uint64_t start;  // of the fade that holds
    uint64_t end;
  };
  const Case cases[] = {
      {"one fade", {{4'000, 7'000}}, 4'000, 7'000},
      {"a fade from the first sample", {{0, 2'500}}, 0, 2'500},
      {"the earlier of two fades of a length", {{5'000, 8'000}, {4'000, 7'000}}, 4'000, 7'000},
      {"a start after the end is a step", {{9'000, 6'000}}, 6'000, 6'000},
      {"one sample long", {{6'000, 6'001}}, 6'000, 6'001},
  };
  for (const Case& c : cases) {
    for (const size_t piece : {size_t{1}, size_t{777}, size_t{4'096}, input.size()}) {
      const std::vector<int16_t> output = faded(input, c.fades, piece);
      ASSERT_EQ(output.size(), input.size()) << c.what;
      for (size_t i = 0; i < input.size(); ++i) {
        int16_t expected = input[i];
        if (i >= c.end) {
          expected = 0;
        } else if (i >= c.start) {
          expected = FadeOut::scaled(input[i], FadeOut::gainAt(c.end - i, c.end - c.start));
        }
        ASSERT_EQ(output[i], expected) << c.what << ", sample " << i << ", pieces of " << piece;
      }
    }
  }
}

TEST(FadeOut, WhereFadesOverlapTheLowerLevelHolds) {
  // A long fade that began first, and a short one that ends later but is lower for a while.
  const std::vector<int16_t> input(3'000, 20'000);
  const std::vector<int16_t> output = faded(input, {{0, 2'000}, {1'500, 2'500}}, 256);
  for (size_t i = 0; i < input.size(); ++i) {
    const uint32_t first = i < 2'000 ? FadeOut::gainAt(2'000 - i, 2'000) : 0;
    const uint32_t second = i < 1'500   ? FadeOut::FullGain
                            : i < 2'500 ? FadeOut::gainAt(2'500 - i, 1'000)
                                        : 0;
    ASSERT_EQ(output[i], FadeOut::scaled(20'000, std::min(first, second))) << i;
  }
}

TEST(FadeOut, WithoutAFadeEverySamplePassesAndNoSilenceIsDue) {
  CollectingSink sink;
  FadeOut stage(sink);
  const std::vector<int16_t> input = saw(5'000);
  stage.consume(input);
  EXPECT_EQ(sink.collected, input);
  EXPECT_EQ(stage.silentFrom(), FadeOut::Never);
  stage.fade(9'000, 12'000);
  stage.fade(20'000, 11'000);
  EXPECT_EQ(stage.silentFrom(), 11'000u) << "the earliest silence";
}

}  // namespace
}  // namespace platform
