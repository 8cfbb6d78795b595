// The output level: a gain, then a peak limit at -1 dBFS that nothing passes and that leaves what
// stays under it as it was, sample for sample.
#include "platform/output/gain_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/collecting_sink.h"

namespace platform {
namespace {

using test_support::CollectingSink;

// The stage's output for `input`, fed in pieces of `piece` samples, then flushed.
std::vector<int16_t> level(const std::vector<int16_t>& input, double decibels, size_t piece) {
  CollectingSink sink;
  GainStage stage(sink, decibels);
  for (size_t at = 0; at < input.size(); at += piece) {
    const size_t length = std::min(piece, input.size() - at);
    stage.consume(std::span(input).subspan(at, length));
  }
  stage.flush();
  return sink.collected;
}

std::vector<int16_t> sine(size_t length, double peak, double period) {
  std::vector<int16_t> samples(length);
  for (size_t i = 0; i < length; ++i) {
    samples[i] = static_cast<int16_t>(
        std::lround(peak * std::sin(2 * std::numbers::pi * static_cast<double>(i) / period)));
  }
  return samples;
}

std::vector<int16_t> square(size_t length, int16_t high, int16_t low, size_t half) {
  std::vector<int16_t> samples(length);
  for (size_t i = 0; i < length; ++i) samples[i] = (i / half) % 2 == 0 ? high : low;
  return samples;
}

int peakOf(const std::vector<int16_t>& samples) {
  int peak = 0;
  for (const int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

TEST(GainStage, TheCeilingIsTheLoudestSampleAtOrUnderMinusOneDecibelOfFullScale) {
  const double minusOneDecibel = 32'767 * std::pow(10.0, -1.0 / 20);
  EXPECT_LE(GainStage::PeakCeiling, minusOneDecibel);
  EXPECT_GT(GainStage::PeakCeiling + 1, minusOneDecibel);
}

struct Signal {
  std::string name;
  std::vector<int16_t> samples;
};

TEST(GainStage, AStreamUnderTheCeilingPassesBitForBitAtUnityGain) {
  const auto ceiling = static_cast<int16_t>(GainStage::PeakCeiling);
  const std::vector<Signal> signals = {
      {"silence", std::vector<int16_t>(5'000, 0)},
      {"a sine peaking at the ceiling", sine(20'000, GainStage::PeakCeiling, 100.5)},
      {"a square from the ceiling to minus the ceiling",
       square(20'000, ceiling, static_cast<int16_t>(-ceiling), 37)},
      {"a few samples", {1, -1, 29'000, -29'203, 29'203}},
  };
  for (const Signal& signal : signals) {
    for (const size_t piece : {size_t{1}, size_t{100}, size_t{4'096}}) {
      EXPECT_TRUE(level(signal.samples, 0, piece) == signal.samples)
          << signal.name << " in pieces of " << piece;
    }
  }
}

TEST(GainStage, AnotherGainUnderTheCeilingRoundsEachProduct) {
  const std::vector<int16_t> input = sine(10'000, 25'000, 77.3);
  for (const double decibels : {-6.0, -0.5, 0.5}) {
    const double factor = std::pow(10.0, decibels / 20);
    std::vector<int16_t> expected;
    for (const int16_t s : input) {
      expected.push_back(static_cast<int16_t>(std::nearbyint(s * factor)));
    }
    ASSERT_LE(peakOf(expected), GainStage::PeakCeiling) << decibels << " dB";
    EXPECT_TRUE(level(input, decibels, 512) == expected) << decibels << " dB";
  }
}

TEST(GainStage, EverySampleWhoseProductStaysUnderTheCeilingLeavesAsThatProductRounded) {
  for (const double decibels : {-7.19, -6.0, -0.5, 0.0, 0.5, 6.0}) {
    const double factor = std::pow(10.0, decibels / 20);
    std::vector<int16_t> input;
    std::vector<int16_t> expected;
    for (int value = INT16_MIN; value <= INT16_MAX; ++value) {
      if (std::abs(value * factor) > GainStage::PeakCeiling) continue;
      input.push_back(static_cast<int16_t>(value));
      expected.push_back(static_cast<int16_t>(std::nearbyint(value * factor)));
    }
    for (const size_t piece : {size_t{1}, size_t{1'024}}) {
      EXPECT_TRUE(level(input, decibels, piece) == expected)
          << decibels << " dB in pieces of " << piece;
    }
  }
}

TEST(GainStage, AtEveryGainThePiecesTheSamplesComeInChangeNothing) {
  // Quiet, a burst the limit must hold down, and quiet again long enough for the limit to rest.
  std::vector<int16_t> input = sine(60'000, 12'000, 97.1);
  const std::vector<int16_t> burst = sine(3'000, 32'000, 41.3);
  std::copy(burst.begin(), burst.end(), input.begin() + 20'000);
  for (const double decibels : {-6.0, 0.0, 0.5, 6.0}) {
    const std::vector<int16_t> oneByOne = level(input, decibels, 1);
    for (const size_t piece :
         {size_t{37}, size_t{128}, size_t{129}, size_t{1'000}, size_t{1'024}, size_t{4'096}}) {
      EXPECT_TRUE(level(input, decibels, piece) == oneByOne)
          << decibels << " dB in pieces of " << piece;
    }
  }
}

// A source that says how loud its samples can get (a core scaled down) lets the stage pass them
// as a plain delay without looking at them, where that loudness stays under the ceiling.
TEST(GainStage, ASourceKnownToStayUnderTheCeilingLeavesAsTheStageWouldLeaveIt) {
  constexpr int Loudest = 14'326;  // the -7.19 dB core's loudest
  std::vector<int16_t> input = sine(20'000, Loudest, 97.1);
  input[5'000] = -Loudest;
  for (const double decibels : {-6.0, 0.0, 6.0}) {
    for (const size_t piece : {size_t{1}, size_t{100}, size_t{1'024}}) {
      CollectingSink sink;
      GainStage stage(sink, decibels, Loudest);
      for (size_t at = 0; at < input.size(); at += piece) {
        stage.consume(std::span(input).subspan(at, std::min(piece, input.size() - at)));
      }
      stage.flush();
      EXPECT_TRUE(sink.collected == level(input, decibels, piece))
          << decibels << " dB in pieces of " << piece;
    }
  }
  // Past the ceiling the limit still acts, whatever the source says.
  const std::vector<int16_t> loud = sine(20'000, 32'000, 61.7);
  CollectingSink sink;
  GainStage stage(sink, 0, 32'000);
  stage.consume(loud);
  stage.flush();
  EXPECT_EQ(peakOf(sink.collected), GainStage::PeakCeiling);
}

TEST(GainStage, NothingPassesTheCeilingAndNothingReachesFullScale) {
  struct Loud {
    Signal signal;
    double decibels;
  };
  const std::vector<Loud> cases = {
      {{"a sine at full scale", sine(20'000, 32'767, 100.5)}, 0},
      {{"a square between the 16-bit limits", square(20'000, 32'767, -32'768, 50)}, 0},
      {{"a sine 24 dB too loud", sine(20'000, 32'000, 61.7)}, 24},
      {{"one full-scale sample in silence",
        [] {
          std::vector<int16_t> samples(3'000, 0);
          samples[1'500] = -32'768;
          return samples;
        }()},
       0},
      {{"a full-scale sample first", {32'767, 0, 0}}, 0},
  };
  for (const Loud& loud : cases) {
    for (const size_t piece : {size_t{1}, size_t{1'024}}) {
      const std::vector<int16_t> out = level(loud.signal.samples, loud.decibels, piece);
      ASSERT_EQ(out.size(), loud.signal.samples.size()) << loud.signal.name;
      EXPECT_EQ(peakOf(out), GainStage::PeakCeiling)
          << loud.signal.name << ": held at the ceiling, in pieces of " << piece;
    }
  }
}

TEST(GainStage, ThePeakLimitGlidesDownOverTheLookAheadAndBackUpAfterThePeak) {
  // A steady level under the ceiling, then one sample that needs 9/10 of its level.
  constexpr int16_t Steady = 20'000;
  constexpr size_t Peak = 10'000;
  std::vector<int16_t> input(200'000, Steady);
  input[Peak] = static_cast<int16_t>(std::lround(GainStage::PeakCeiling / 0.9));
  const std::vector<int16_t> out = level(input, 0, 4'096);
  ASSERT_EQ(out.size(), input.size());
  EXPECT_TRUE(level(input, 0, 1) == out) << "the pieces the samples come in change nothing";

  const size_t glideStart = Peak - GainStage::LookAheadSamples;
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + glideStart, input.begin()))
      << "untouched before the look-ahead";
  EXPECT_EQ(out[Peak], GainStage::PeakCeiling);
  // No step: the level falls by about a share of the look-ahead per sample.
  const double steepest = Steady * 0.1 / static_cast<double>(GainStage::LookAheadSamples) + 1;
  for (size_t i = glideStart; i < Peak; ++i) {
    EXPECT_LE(std::abs(out[i + 1 == Peak ? i : i + 1] - out[i]), steepest) << "sample " << i;
  }
  EXPECT_LT(out[Peak + 1], Steady) << "the level rises again slowly";
  const size_t released = Peak + 20 * static_cast<size_t>(GainStage::ReleaseSamples);
  EXPECT_TRUE(std::equal(out.begin() + released, out.end(), input.begin() + released))
      << "back to the samples as they came";
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

struct CollectingGains final : GainObserver {
  void gainsApplied(std::span<const double> gains) override {
    collected.insert(collected.end(), gains.begin(), gains.end());
  }
  std::vector<double> collected;
};

// What follows the mix's level takes the gain of each of its samples: every sample that left is
// its input times the factor and that gain, whether it passed at rest, was limited or was flushed.
TEST(GainStage, TellsTheGainEachSampleLeftWith) {
  std::vector<int16_t> input = sine(3'000, 8'000, 50);  // at rest, passed as a plain delay
  const std::vector<int16_t> loud = sine(3'000, 32'000, 40);
  input.insert(input.end(), loud.begin(), loud.end());
  input.resize(input.size() + 9'000, 0);  // the limit's release
  for (const double decibels : {0.0, 6.0}) {
    CollectingSink sink;
    CollectingGains gains;
    GainStage stage(sink, decibels);
    stage.setObserver(&gains);
    for (size_t at = 0; at < input.size(); at += 1'024) {
      stage.consume(std::span(input).subspan(at, std::min<size_t>(1'024, input.size() - at)));
    }
    stage.flush();
    ASSERT_EQ(sink.collected.size(), input.size());
    ASSERT_EQ(gains.collected.size(), input.size());
    EXPECT_LT(*std::min_element(gains.collected.begin(), gains.collected.end()), 1.0);
    for (size_t i = 0; i < input.size(); ++i) {
      const double expected = std::nearbyint(input[i] * stage.factor() * gains.collected[i]);
      ASSERT_EQ(sink.collected[i], expected) << decibels << " dB, sample " << i;
    }
  }
}

}  // namespace
}  // namespace platform
