/*
 * Checks how emulated clocks map to samples, and that the sound does not depend on how it is
 * pulled. SampleClock comes first, since most renderer tests take their expected numbers from it.
 * In those, a fake chip owned by a SoundRenderer records what reaches it in a vector the test
 * keeps, while a sink or a SampleQueue receives the samples. Writes enter through onOplWrite with
 * their clocks, and renderUpTo or keepUpWith moves the sound forward.
 */
#include "platform/output/sound_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/output/opl_emulator.h"
#include "platform/output/sample_clock.h"
#include "platform/output/sample_queue.h"
#include "tests/support/collecting_sink.h"

namespace platform {
namespace {

constexpr uint64_t Hour = 3600;

TEST(SampleClock, WholeHoursGiveWholeSamplesAtEveryRate) {
  for (const uint32_t rate : {8'000u, 11'025u, 22'050u, 44'100u, 48'000u, 96'000u, 192'000u}) {
    for (const uint64_t origin : {uint64_t{0}, uint64_t{12'345'678}}) {
      const SampleClock timing(rate, origin);
      for (const uint64_t hours : {1, 10, 1000}) {
        // Whole seconds leave no remainder in either direction, so both mappings must be exact. At
        // 1,000 hours and 192,000 Hz, clocks times rate is about 8.2e17, which still fits in 64
        // bits.
        const uint64_t clocks = hours * Hour * PitClockHz;
        EXPECT_EQ(timing.sampleAt(origin + clocks), hours * Hour * rate) << rate << " Hz";
        EXPECT_EQ(timing.firstClockOf(hours * Hour * rate), origin + clocks) << rate << " Hz";
      }
    }
  }
}

TEST(SampleClock, FirstClockOfASampleIsExactlyWhereItBegins) {
  for (const uint32_t rate : {11'025u, 44'100u, 48'000u}) {
    const SampleClock timing(rate, 777);
    // Samples near the start, and around ten hours in, where a floating-point mapping has drifted.
    for (const uint64_t base : {uint64_t{0}, 10 * Hour * rate - 50}) {
      for (uint64_t n = base + 1; n < base + 100; ++n) {
        const uint64_t first = timing.firstClockOf(n);
        EXPECT_EQ(timing.sampleAt(first), n);
        // One clock earlier is still the previous sample, so firstClockOf gives the smallest clock
        // of the sample and not just one inside it.
        EXPECT_EQ(timing.sampleAt(first - 1), n - 1);
        // Each sample lasts PitClockHz / rate clocks, rounded one way or the other.
        const uint64_t length = timing.firstClockOf(n + 1) - first;
        // At 44,100 Hz a sample is about 27.06 clocks long, so lengths are 27 and now and then 28.
        EXPECT_TRUE(length == PitClockHz / rate || length == PitClockHz / rate + 1) << length;
      }
    }
  }
}

TEST(SampleClock, ClocksBeforeTheOriginBelongToTheFirstSample) {
  const SampleClock timing(44'100, 5'000);
  // Clock 0 lies 5,000 before the origin; a plain unsigned difference would wrap to a huge sample
  // number, so the result has to be held at 0.
  EXPECT_EQ(timing.sampleAt(0), 0u);
  EXPECT_EQ(timing.sampleAt(5'000), 0u);
  EXPECT_EQ(timing.firstClockOf(0), 5'000u);
}

// Counts the samples it makes (each sample holds the number of writes seen so far) and notes at
// which sample each write arrived.
class CountingChip final : public OplEmulator {
 public:
  // The renderer takes ownership of the chip, so the test reads the results through this
  // reference; the vector must outlive the renderer.
  explicit CountingChip(std::vector<uint64_t>& writeSamples) : writeSamples_(writeSamples) {}
  // made_ is the number of the next sample to be generated, the first one this write can be heard
  // in.
  void write(uint8_t, uint8_t) override { writeSamples_.push_back(made_); }
  void generate(std::span<int16_t> samples) override {
    for (int16_t& sample : samples) sample = static_cast<int16_t>(writeSamples_.size());
    made_ += samples.size();
  }
  std::string_view name() const override { return "counting"; }
  uint32_t rate() const override { return 44'100; }

 private:
  std::vector<uint64_t>& writeSamples_;
  uint64_t made_ = 0;
};

// Keeps only the total, so an hour's 158,760,000 samples need no memory.
struct CountingSink final : SampleSink {
  void consume(std::span<const int16_t> samples) override { count += samples.size(); }
  uint64_t count = 0;
};

using test_support::CollectingSink;

TEST(SoundRenderer, EachWriteLandsInTheSampleOfItsClockWhateverTheRenderingSteps) {
  constexpr uint64_t Origin = 1'000;
  const SampleClock timing(44'100, Origin);
  // Writes at the first clock of a sample, at its last clock, and several at one instant.
  const std::vector<uint64_t> writeClocks = {
      Origin,
      timing.firstClockOf(3),
      timing.firstClockOf(3),
      timing.firstClockOf(700) - 1,
      timing.firstClockOf(700),
      timing.firstClockOf(5'000) + 13,
      timing.firstClockOf(44'100 * 3) - 1,
  };
  for (const uint64_t step : {uint64_t{1}, uint64_t{97}, uint64_t{1'000'003}}) {
    std::vector<uint64_t> writeSamples;
    CollectingSink sink;
    SoundRenderer renderer(std::make_unique<CountingChip>(writeSamples), sink, Origin);
    size_t next = 0;
    // Runs one step past the last write, because a write is handed over only once the clock is
    // strictly beyond it.
    for (uint64_t clock = Origin; clock <= writeClocks.back() + step; clock += step) {
      while (next < writeClocks.size() && writeClocks[next] < clock) {
        // The write is at or after the last rendered clock, so its own sample has not been made
        // yet and the renderer can still fill up to it first.
        renderer.onOplWrite({writeClocks[next++], 0xB0, 0x20});
      }
      renderer.renderUpTo(clock);
      EXPECT_EQ(renderer.samplesRendered(), timing.sampleAt(clock));
    }
    ASSERT_EQ(writeSamples.size(), writeClocks.size()) << "step " << step;
    for (size_t i = 0; i < writeClocks.size(); ++i) {
      // The expected samples are 0, 3, 3, 699, 700, 5,000 and 132,299; 13 clocks into a sample of
      // about 27 is still the same sample.
      EXPECT_EQ(writeSamples[i], timing.sampleAt(writeClocks[i]))
          << "write " << i << " step " << step;
    }
    EXPECT_EQ(sink.collected.size(), renderer.samplesRendered());
  }
}

// Notes the size of every stretch the chip is asked for.
class SplitRecordingChip final : public OplEmulator {
 public:
  explicit SplitRecordingChip(std::vector<size_t>& splits) : splits_(splits) {}
  void write(uint8_t, uint8_t) override {}
  void generate(std::span<int16_t> samples) override {
    std::fill(samples.begin(), samples.end(), int16_t{0});  // silence
    splits_.push_back(samples.size());
  }
  std::string_view name() const override { return "splits"; }
  uint32_t rate() const override { return 44'100; }

 private:
  std::vector<size_t>& splits_;
};

TEST(SoundRenderer, TheChipsBlocksDependOnTheWritesAloneNotOnHowOftenTheHostLooks) {
  const SampleClock timing(44'100, 0);
  const std::vector<uint64_t> writeSamples = {0, 0, 700, 1'500, 1'500, 5'000, 44'100};
  constexpr uint64_t EndSample = 50'000;
  // From each write, whole blocks, then the rest up to the next write.
  std::vector<size_t> expected;
  uint64_t from = 0;
  // The two writes at sample 0 have no stretch before them and the pair at 1,500 shares one, so
  // the stretches are 700, 800, 3,500, 39,100 and 5,900 samples, 50,000 in all.
  for (uint64_t to :
       {uint64_t{700}, uint64_t{1'500}, uint64_t{5'000}, uint64_t{44'100}, EndSample}) {
    for (; to - from >= SoundRenderer::BlockSamples; from += SoundRenderer::BlockSamples) {
      expected.push_back(SoundRenderer::BlockSamples);
    }
    if (to > from) expected.push_back(static_cast<size_t>(to - from));
    from = to;
  }
  // The end lies about 1.35 million clocks in, so the largest step goes from 0 to the end in one
  // jump.
  for (const uint64_t step : {uint64_t{1}, uint64_t{97}, uint64_t{25'000}, uint64_t{5'000'000}}) {
    std::vector<size_t> splits;
    CountingSink sink;
    SoundRenderer renderer(std::make_unique<SplitRecordingChip>(splits), sink, 0);
    size_t next = 0;
    const uint64_t end = timing.firstClockOf(EndSample);
    for (uint64_t clock = 0;; clock = std::min(end, clock + step)) {
      while (next < writeSamples.size() && timing.firstClockOf(writeSamples[next]) <= clock) {
        // Three clocks into the sample may be ahead of the loop's clock, but it is the same
        // sample, so the split must not move.
        renderer.onOplWrite({timing.firstClockOf(writeSamples[next++]) + 3, 0xB0, 0x20});
      }
      renderer.keepUpWith(clock);
      EXPECT_LT(timing.sampleAt(clock), renderer.samplesRendered() + SoundRenderer::BlockSamples)
          << "at most a block behind the clock";
      if (clock == end) break;
    }
    renderer.renderUpTo(end);
    EXPECT_EQ(splits, expected) << "step " << step;
    EXPECT_EQ(sink.count, EndSample);
  }
}

TEST(SoundRenderer, ASilenceWithNothingKeyedIsMadeWithoutTheChipUntilTheNextWrite) {
  const SampleClock timing(44'100, 0);
  constexpr uint64_t Block = SoundRenderer::BlockSamples;
  // What keeps the chip asked however silent it is: a keyed voice, a rhythm key, composite sine.
  const std::vector<std::pair<uint8_t, uint8_t>> keyings = {
      {0xB3, 0x20}, {0xBD, 0x01}, {0x08, 0x80}};
  for (const auto& [reg, value] : keyings) {
    std::vector<size_t> splits;
    CollectingSink sink;
    SoundRenderer renderer(std::make_unique<SplitRecordingChip>(splits), sink, 0);
    const auto askedFor = [&] {
      uint64_t total = 0;
      for (const size_t split : splits) total += split;
      return total;
    };
    renderer.onOplWrite({0, reg, value});
    renderer.keepUpWith(timing.firstClockOf(10 * Block));
    EXPECT_EQ(askedFor(), 10 * Block) << "keyed by " << int{reg};
    renderer.onOplWrite({timing.firstClockOf(10 * Block), reg, 0});
    renderer.keepUpWith(timing.firstClockOf(20 * Block));
    EXPECT_EQ(askedFor(), 10 * Block + SoundRenderer::SilenceSamples)
        << "let go by " << int{reg} << ": silent for a while, then made without the chip";
    EXPECT_EQ(renderer.samplesSkipped(), 10 * Block - SoundRenderer::SilenceSamples);
    // This register keys nothing, yet the write must bring the chip back for the 21st block.
    renderer.onOplWrite({timing.firstClockOf(20 * Block), 0xA0, 0x44});
    renderer.keepUpWith(timing.firstClockOf(21 * Block));
    EXPECT_EQ(askedFor(), 11 * Block + SoundRenderer::SilenceSamples) << "a write wakes it";
    EXPECT_EQ(sink.collected.size(), 21 * Block);
  }
}

TEST(SoundRenderer, AnHourOfUnevenPullsMakesExactlyAnHourOfSamples) {
  std::vector<uint64_t> writeSamples;
  CountingSink sink;
  SoundRenderer renderer(std::make_unique<CountingChip>(writeSamples), sink, 0);
  uint64_t clock = 0;
  for (uint64_t i = 0; clock < Hour * PitClockHz; ++i) {
    // Pulls of 9,000 to 16,918 clocks rarely end on a sample boundary; if each were rounded by
    // itself, the errors would add up over some 330,000 pulls. The minimum makes the last one end
    // on the hour.
    clock = std::min(Hour * PitClockHz, clock + 9'000 + i % 7'919);
    renderer.renderUpTo(clock);
  }
  EXPECT_EQ(renderer.samplesRendered(), Hour * 44'100);
  EXPECT_EQ(sink.count, Hour * 44'100);
}

TEST(SoundRenderer, AWriteBehindTheRenderedSoundIsAppliedAtTheNextSample) {
  std::vector<uint64_t> writeSamples;
  CollectingSink sink;
  SoundRenderer renderer(std::make_unique<CountingChip>(writeSamples), sink, 0);
  // One second makes samples 0 to 44,099, so the write stamped at half a second comes too late for
  // its own sample, near 22,050.
  renderer.renderUpTo(PitClockHz);
  renderer.onOplWrite({PitClockHz / 2, 0xA0, 0x10});
  renderer.renderUpTo(PitClockHz + 1'000);
  ASSERT_EQ(writeSamples.size(), 1u);
  EXPECT_EQ(sink.collected[44'099], 0);
  EXPECT_EQ(sink.collected[44'100], 1);
}

TEST(SoundRenderer, ANewClockBeforeTheRenderedEndMakesNothing) {
  std::vector<uint64_t> writeSamples;
  CollectingSink sink;
  SoundRenderer renderer(std::make_unique<CountingChip>(writeSamples), sink, 0);
  renderer.renderUpTo(100'000);
  const uint64_t made = renderer.samplesRendered();
  // The target is now below the count already made; the difference must not wrap, and nothing is
  // taken back from the sink.
  renderer.renderUpTo(50'000);
  EXPECT_EQ(renderer.samplesRendered(), made);
  EXPECT_EQ(sink.collected.size(), made);
}

// The main program may write ahead of the device's pulls; what it rendered waits for the next pull.
TEST(SampleQueue, KeepsWhatWasRenderedAheadForTheNextPull) {
  std::vector<uint64_t> writeSamples;
  SampleQueue queue;
  SoundRenderer renderer(std::make_unique<CountingChip>(writeSamples), queue, 0);
  const SampleClock& timing = renderer.timing();
  // Taking a write renders everything before it at once, so samples 0 to 149 are in the queue
  // before the device pulls.
  renderer.onOplWrite({timing.firstClockOf(150), 0xB0, 0x20});
  renderer.renderUpTo(timing.firstClockOf(100));  // the device's pull: nothing new
  std::vector<int16_t> pull(100, -1);
  EXPECT_EQ(queue.take(pull), 100u);
  EXPECT_EQ(pull, std::vector<int16_t>(100, 0));
  EXPECT_EQ(queue.waiting(), 50u);
  renderer.renderUpTo(timing.firstClockOf(200));
  EXPECT_EQ(queue.take(pull), 100u);
  EXPECT_EQ(std::count(pull.begin(), pull.end(), 0), 50) << "the write lands at sample 150";
  // The buffer holds samples 100 to 199: index 50 is sample 150, the first made after the write.
  EXPECT_EQ(pull[50], 1);
  std::fill(pull.begin(), pull.end(), -1);
  // take returns the count of real samples, here none, but still overwrites the whole buffer with
  // zeros.
  EXPECT_EQ(queue.take(pull), 0u) << "an empty queue gives silence";
  EXPECT_EQ(pull, std::vector<int16_t>(100, 0));
}

}  // namespace
}  // namespace platform
