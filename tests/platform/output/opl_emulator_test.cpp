#include "platform/output/opl_emulator.h"

#include <adplug/opl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(OplEmulatorFactory, EveryCoreIsMadeByItsOwnName) {
  for (const OplCore& core : OplCores) {
    EXPECT_EQ(findOplCore(core.name), &core) << core.name << " is the name of an earlier row";
    const auto chip = makeOplEmulator(core.name, 44'100);
    ASSERT_NE(chip, nullptr) << core.name;
    EXPECT_EQ(chip->name(), core.name);
    EXPECT_EQ(chip->rate(), 44'100u);
  }
}

TEST(OplEmulatorFactory, RefusesUnknownNamesAndRates) {
  EXPECT_EQ(makeOplEmulator("adlib", 44'100), nullptr);
  EXPECT_EQ(makeOplEmulator("", 44'100), nullptr);
  EXPECT_EQ(makeOplEmulator("nuked", 0), nullptr);
}

TEST(OplEmulatorLevel, EverySampleIsScaledAndRoundedHalfAwayFromZero) {
  std::vector<int16_t> every;
  for (int value = INT16_MIN; value <= INT16_MAX; ++value)
    every.push_back(static_cast<int16_t>(value));
  // Each core's level; factors whose products land on halves exactly (0.5, 0.75); one just under
  // a half, whose nearest 32-bit fixed-point multiplier is the half itself and so rounds the
  // products of odd samples away from zero where they must go towards it; and unity, which no
  // such multiplier holds.
  std::vector<double> levels = {0.5, 0.75, 0.5 - std::ldexp(1.0, -40), 1.0};
  for (const OplCore& core : OplCores) levels.push_back(std::pow(10.0, core.levelDecibels / 20));
  for (const double level : levels) {
    std::vector<int16_t> scaled = every;
    SampleScale(level).apply(scaled);
    for (size_t i = 0; i < every.size(); ++i) {
      ASSERT_EQ(scaled[i], std::lround(every[i] * level)) << every[i] << " at " << level;
    }
  }
}

using RegisterWrites = std::vector<std::pair<uint8_t, uint8_t>>;

// A sounding note on voice 0 whose two operators play `waveform`, at F-number `frequency`.
RegisterWrites toneWithWaveform(uint8_t waveform, uint8_t frequency = 0x98) {
  return {{0x20, 0x01}, {0x23, 0x01},      {0x40, 0x10}, {0x43, 0x00},     {0x60, 0xF0},
          {0x63, 0xF0}, {0x80, 0x77},      {0x83, 0x77}, {0xE0, waveform}, {0xE3, waveform},
          {0xC0, 0x01}, {0xA0, frequency}, {0xB0, 0x31}};
}

constexpr size_t Block = 256;
constexpr size_t Blocks = 16;

// What a bare chip of `core` plays of the tone, in blocks; beside it, when `withSecond`, a second
// live chip of the same core plays another note with another waveform, block for block.
std::vector<int16_t> firstChipsTone(const OplCore& core, bool withSecond) {
  OplChip first = core.makeChip(44'100);
  first.chip->init();
  OplChip second;
  if (withSecond) {
    second = core.makeChip(44'100);
    second.chip->init();
  }
  for (const auto& [reg, value] : toneWithWaveform(0)) first.chip->write(reg, value);
  if (withSecond) {
    second.chip->write(0x01, 0x20);
    for (const auto& [reg, value] : toneWithWaveform(2, 0x50)) second.chip->write(reg, value);
  }
  std::vector<int16_t> left;
  std::vector<short> block(Block * 2);
  for (size_t index = 0; index < Blocks; ++index) {
    first.chip->update(block.data(), static_cast<int>(Block));
    for (size_t i = 0; i < Block; ++i) left.push_back(block[i * first.channels]);
    if (withSecond) second.chip->update(block.data(), static_cast<int>(Block));
  }
  return left;
}

// The table's claim tried on the library: a core is marked one-at-a-time exactly when a second
// live chip changes what the first one plays.
TEST(OplCoreTable, ACoreAllowsOneAtATimeExactlyWhenItsChipsShareState) {
  for (const OplCore& core : OplCores) {
    const std::vector<int16_t> alone = firstChipsTone(core, false);
    ASSERT_NE(alone, std::vector<int16_t>(alone.size(), 0)) << core.name << ": no sound at all";
    const std::vector<int16_t> beside = firstChipsTone(core, true);
    size_t changed = 0;
    for (size_t i = 0; i < alone.size(); ++i) changed += alone[i] != beside[i];
    if (core.oneAtATime) {
      EXPECT_GT(changed, 0u) << core.name
                             << " is marked one at a time, but its chips share nothing";
    } else {
      EXPECT_EQ(changed, 0u) << core.name << ": a second live chip changes the first one's sound";
    }
  }
}

// The first emulator's tone, in blocks; with `trySecond`, a second emulator of the same core is
// asked for after the first block, and played beside it if it is given.
std::vector<int16_t> firstEmulatorsTone(const OplCore& core, bool trySecond, bool& secondGiven) {
  auto first = makeOplEmulator(core.name, 44'100);
  for (const auto& [reg, value] : toneWithWaveform(0)) first->write(reg, value);
  std::vector<int16_t> samples(Block * Blocks);
  first->generate(std::span(samples).first(Block));
  std::unique_ptr<OplEmulator> second;
  if (trySecond) second = makeOplEmulator(core.name, 44'100);
  secondGiven = second != nullptr;
  if (second) {
    for (const auto& [reg, value] : toneWithWaveform(2, 0x50)) second->write(reg, value);
  }
  std::vector<int16_t> other(Block);
  for (size_t index = 1; index < Blocks; ++index) {
    first->generate(std::span(samples).subspan(index * Block, Block));
    if (second) second->generate(other);
  }
  return samples;
}

TEST(OplEmulatorFactory, ACoreThatAllowsOneAtATimeRefusesASecondLiveEmulator) {
  for (const OplCore& core : OplCores) {
    bool secondGiven = false;
    const std::vector<int16_t> alone = firstEmulatorsTone(core, false, secondGiven);
    const std::vector<int16_t> beside = firstEmulatorsTone(core, true, secondGiven);
    EXPECT_EQ(secondGiven, !core.oneAtATime) << core.name;
    EXPECT_EQ(beside, alone) << core.name << ": the first emulator's sound changed";
    EXPECT_NE(makeOplEmulator(core.name, 44'100), nullptr)
        << core.name << ": refused once the first emulator is gone";
  }
}

constexpr size_t Stretch = 2000;
constexpr size_t Settled = 64;  // samples after which a burst of writes has reached every chip

// Plays the writes, then after each wave-select switch given, once it has settled, keys voice 0
// afresh (Ken Silverman's emulator takes a waveform only at key-on) and keeps the settled part of
// the next samples. One
// chip at a time, because Ken Silverman's emulator can exist only once.
std::vector<std::vector<int16_t>> play(std::string_view emulator, const RegisterWrites& writes,
                                       const std::vector<uint8_t>& waveSelectSteps) {
  auto chip = makeOplEmulator(emulator, 44'100);
  for (const auto& [reg, value] : writes) chip->write(reg, value);
  std::vector<std::vector<int16_t>> stretches;
  for (const uint8_t register01 : waveSelectSteps) {
    std::vector<int16_t> samples(Stretch);
    chip->write(0x01, register01);
    chip->generate(std::span(samples).first(Settled));
    chip->write(0xB0, 0x11);
    chip->write(0xB0, 0x31);
    chip->generate(samples);
    stretches.emplace_back(samples.begin() + Settled, samples.end());
  }
  return stretches;
}

class EveryOplEmulator : public testing::TestWithParam<std::string_view> {};

// On the YM3812 the waveform registers keep their values while wave select is off; the operators
// play a sine until it is switched on.
TEST_P(EveryOplEmulator, WaveformsSoundOnlyWhileWaveSelectIsEnabled) {
  const std::vector<uint8_t> steps = {0x00, 0x20, 0x00};
  const auto sine = play(GetParam(), toneWithWaveform(0), steps);
  const auto halfSine = play(GetParam(), toneWithWaveform(1), steps);
  ASSERT_NE(sine[0], std::vector<int16_t>(Stretch - Settled, 0)) << "no sound at all";
  EXPECT_EQ(halfSine[0], sine[0]) << "wave select off: a sine";
  EXPECT_NE(halfSine[1], sine[1]) << "wave select on: the half sine";
  EXPECT_EQ(halfSine[2], sine[2]) << "off again: a sine again";
}

TEST_P(EveryOplEmulator, IsSilentUntilAKeyOn) {
  RegisterWrites writes = toneWithWaveform(0);
  writes.pop_back();  // no key-on
  auto chip = makeOplEmulator(GetParam(), 44'100);
  for (const auto& [reg, value] : writes) chip->write(reg, value);
  std::vector<int16_t> samples(Stretch);
  chip->generate(samples);
  EXPECT_EQ(samples, std::vector<int16_t>(Stretch, 0));
}

INSTANTIATE_TEST_SUITE_P(Opl, EveryOplEmulator, testing::ValuesIn(OplEmulatorNames),
                         [](const auto& emulator) { return std::string(emulator.param); });

}  // namespace
}  // namespace platform
