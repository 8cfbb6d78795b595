#include "platform/output/opl_emulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host_options.h"

namespace platform {
namespace {

using host::OplEmulatorKind;

TEST(OplEmulatorFactory, EveryHostOptionNamesAnEmulator) {
  for (const OplEmulatorKind kind : {OplEmulatorKind::Nuked, OplEmulatorKind::Mame,
                                     OplEmulatorKind::Dosbox, OplEmulatorKind::Ken}) {
    const std::string_view name = host::oplEmulatorName(kind);
    const auto chip = makeOplEmulator(name, 44'100);
    ASSERT_NE(chip, nullptr) << name;
    EXPECT_EQ(chip->name(), name);
    EXPECT_EQ(chip->rate(), 44'100u);
  }
  EXPECT_EQ(host::oplEmulatorName(host::HostOptions{}.opl), DefaultOplEmulator);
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
  // Each core's level, and factors whose products land on halves exactly (0.5, 0.75).
  std::vector<double> levels = {0.5, 0.75};
  for (const double decibels : OplEmulatorLevelDecibels)
    levels.push_back(std::pow(10.0, decibels / 20));
  for (const double level : levels) {
    std::vector<int16_t> scaled = every;
    scaleSamples(scaled, level);
    for (size_t i = 0; i < every.size(); ++i) {
      ASSERT_EQ(scaled[i], std::lround(every[i] * level)) << every[i] << " at " << level;
    }
  }
}

using RegisterWrites = std::vector<std::pair<uint8_t, uint8_t>>;

// A sounding note on voice 0 whose two operators play `waveform`.
RegisterWrites toneWithWaveform(uint8_t waveform) {
  return {{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00},     {0x60, 0xF0},
          {0x63, 0xF0}, {0x80, 0x77}, {0x83, 0x77}, {0xE0, waveform}, {0xE3, waveform},
          {0xC0, 0x01}, {0xA0, 0x98}, {0xB0, 0x31}};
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
