// The stems of the card's sound: a chip per voice and per rhythm instrument beside the mix's, each
// voice's samples in the stem of the channel it serves, adding up to the mix.
#include "platform/output/stem_chips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/machine_clock.h"
#include "platform/output/sound_renderer.h"

namespace platform {
namespace {

constexpr uint32_t Rate = 44'100;

class Collected final : public SampleSink, public StemSink {
 public:
  void consume(std::span<const int16_t> samples) override {
    mix.insert(mix.end(), samples.begin(), samples.end());
  }
  void consumeStems(const StemSamples& pieces) override {
    for (size_t stem = 0; stem < StemCount; ++stem) {
      stems[stem].insert(stems[stem].end(), pieces[stem].begin(), pieces[stem].end());
    }
  }
  // The loudest sample of stem `stem` from `from` to `to` (sample numbers).
  int peak(size_t stem, uint64_t from, uint64_t to) const {
    int loudest = 0;
    for (uint64_t i = from; i < std::min<uint64_t>(to, stems[stem].size()); ++i) {
      loudest = std::max(loudest, std::abs(stems[stem][i]));
    }
    return loudest;
  }
  // How far, at most, the stems' sum lies from the mix.
  int largestMissFromTheMix() const {
    int difference = 0;
    for (size_t i = 0; i < mix.size(); ++i) {
      int32_t sum = 0;
      for (const std::vector<int32_t>& stem : stems) sum += stem[i];
      difference = std::max(difference, std::abs(sum - mix[i]));
    }
    return difference;
  }
  std::vector<int16_t> mix;
  std::array<std::vector<int32_t>, StemCount> stems;
};

struct Write {
  double seconds;
  uint8_t reg;
  uint8_t value;
};

// A sustaining organ-like sound in voice `voice`'s operators, at full level, keyed at `block`,
// with release rate `release`.
std::vector<Write> keyVoice(double seconds, uint8_t voice, uint8_t block, uint8_t release = 6) {
  constexpr uint8_t Offsets[] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
  const uint8_t modulator = Offsets[voice];
  const auto carrier = static_cast<uint8_t>(modulator + 3);
  std::vector<Write> writes;
  for (const uint8_t op : {modulator, carrier}) {
    writes.push_back({seconds, static_cast<uint8_t>(0x20 + op), 0x21});  // sustaining, multiple 1
    writes.push_back({seconds, static_cast<uint8_t>(0x40 + op),
                      static_cast<uint8_t>(op == carrier ? 0x00 : 0x20)});
    writes.push_back({seconds, static_cast<uint8_t>(0x60 + op), 0xF4});
    writes.push_back({seconds, static_cast<uint8_t>(0x80 + op), release});
  }
  writes.push_back({seconds, static_cast<uint8_t>(0xC0 + voice), 0x06});
  writes.push_back({seconds, static_cast<uint8_t>(0xA0 + voice), 0x44});
  writes.push_back({seconds, static_cast<uint8_t>(0xB0 + voice),
                    static_cast<uint8_t>(0x20 | block << 2 | 0x01)});
  return writes;
}

void playWrites(SoundRenderer& renderer, const std::vector<Write>& writes) {
  for (const Write& write : writes) {
    renderer.onOplWrite({clocksFromSeconds(write.seconds), write.reg, write.value});
  }
}

uint64_t sampleOf(double seconds) {
  return static_cast<uint64_t>(seconds * Rate);
}

// Voice 0 plays for channel 3 and voice 1 for channel 5; voice 0 passes to channel 7 while its
// release still rings. The song begins after a silence long enough that the renderer makes it
// without the chips.
TEST(StemChips, EachVoiceSoundsInTheStemOfTheChannelItServesAndTheStemsAddUpToTheMix) {
  Collected out;
  std::unique_ptr<StemChips> chips = StemChips::make(DefaultOplEmulator, Rate, out);
  ASSERT_TRUE(chips);
  StemChips& split = *chips;
  SoundRenderer renderer(std::move(chips), out, 0);
  const auto play = [&](const std::vector<Write>& writes) { playWrites(renderer, writes); };
  split.voiceServes(0, 3);
  split.voiceServes(1, 5);
  play({{0, 0x01, 0x20}});
  play(keyVoice(0.6, 0, 4));
  play(keyVoice(0.6, 1, 5));
  ASSERT_GT(renderer.samplesSkipped(), 0u) << "a silence made without the chips";
  play({{1.0, 0xB0, 0x11}});  // voice 0's key up: it rings out
  // The driver tells the move before the new note's first write.
  split.voiceServes(0, 7);
  play(keyVoice(1.02, 0, 3));
  play({{1.4, 0xB0, 0x0D}, {1.4, 0xB1, 0x15}});
  renderer.renderUpTo(clocksFromSeconds(2.0));

  for (const std::vector<int32_t>& stem : out.stems) ASSERT_EQ(stem.size(), out.mix.size());
  EXPECT_LE(out.largestMissFromTheMix(), 3) << "a step for each stem that sounds at most";

  constexpr int Silent = 2;
  constexpr int Sounding = 1'000;
  EXPECT_GT(out.peak(3, sampleOf(0.7), sampleOf(1.0)), Sounding);
  EXPECT_GT(out.peak(5, sampleOf(0.7), sampleOf(1.4)), Sounding);
  EXPECT_LE(out.peak(7, 0, sampleOf(1.02) - 2), Silent) << "channel 7 before its first note";
  EXPECT_GT(out.peak(7, sampleOf(1.1), sampleOf(1.4)), Sounding);
  // Voice 0's new note is channel 7's alone, though channel 3 played it last.
  EXPECT_LE(out.peak(3, sampleOf(1.02), sampleOf(2.0)), Silent);
  for (size_t stem = 0; stem < StemCount; ++stem) {
    if (stem == 3 || stem == 5 || stem == 7) continue;
    EXPECT_LE(out.peak(stem, 0, out.mix.size()), Silent) << "stem " << stem;
  }
}

// In rhythm mode each instrument's chip sounds that instrument alone, though the hi-hat, snare
// drum and top cymbal read one another's phases.
TEST(StemChips, EachRhythmInstrumentHasAStemOfItsOwn) {
  Collected out;
  std::unique_ptr<StemChips> chips = StemChips::make(DefaultOplEmulator, Rate, out);
  ASSERT_TRUE(chips);
  SoundRenderer renderer(std::move(chips), out, 0);
  const auto play = [&](const std::vector<Write>& writes) { playWrites(renderer, writes); };
  play({{0, 0x01, 0x20}, {0, 0xBD, 0x20}});
  // The waveforms first, as the driver writes them with each rhythm instrument it loads.
  std::vector<Write> voices;
  for (const uint8_t op : {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}) {
    voices.push_back({0.05, static_cast<uint8_t>(0xE0 + op), 0});
  }
  for (uint8_t voice = 6; voice <= 8; ++voice) {
    for (const Write& write : keyVoice(0.05, voice, 4, 0x0F)) {
      // The pitch and the operators, every one 12 dB down (all five together stay under full
      // scale), without the melodic key.
      uint8_t value = write.value;
      if (write.reg >= 0xB0 && write.reg <= 0xB8) value = static_cast<uint8_t>(value & ~0x20);
      if (write.reg >= 0x40 && write.reg <= 0x55) value = 0x10;
      voices.push_back({write.seconds, write.reg, value});
    }
  }

  play(voices);
  // The instruments one after another, then all together.
  const double starts[] = {0.1, 0.3, 0.5, 0.7, 0.9};
  for (size_t stem = 0; stem < std::size(RhythmStems); ++stem) {
    play({{starts[stem], 0xBD, static_cast<uint8_t>(0x20 | RhythmStems[stem].keyBit)},
          {starts[stem] + 0.15, 0xBD, 0x20}});
  }
  play({{1.1, 0xBD, 0x3F}, {1.4, 0xBD, 0x20}});
  renderer.renderUpTo(clocksFromSeconds(1.6));

  EXPECT_LE(out.largestMissFromTheMix(), 5) << "a step for each stem that sounds at most";
  for (size_t stem = 0; stem < std::size(RhythmStems); ++stem) {
    const size_t index = ChannelStemCount + stem;
    EXPECT_GT(out.peak(index, sampleOf(starts[stem]), sampleOf(starts[stem] + 0.15)), 500)
        << RhythmStems[stem].name;
    // Silent while the others play alone (what is left of its own release aside).
    for (size_t other = 0; other < std::size(RhythmStems); ++other) {
      if (other == stem) continue;
      const double from = starts[other] + 0.03;
      if (from < starts[stem] + 0.2) continue;
      EXPECT_LE(out.peak(index, sampleOf(from), sampleOf(starts[other] + 0.15)), 2)
          << RhythmStems[stem].name << " while " << RhythmStems[other].name << " plays";
    }
  }
}

TEST(StemChips, ACoreThatAllowsOneChipAtATimeMakesNoStems) {
  Collected out;
  for (const OplCore& core : OplCores) {
    EXPECT_EQ(StemChips::make(core.name, Rate, out) != nullptr, !core.oneAtATime) << core.name;
  }
}

}  // namespace
}  // namespace platform
