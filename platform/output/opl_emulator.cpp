#include "platform/output/opl_emulator.h"

#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace platform {

namespace {

constexpr size_t WaveformRegisters = opl_register::WaveformLast - opl_register::WaveformBase + 1;

// One libadplug chip behind the YM3812's wave-select rule. `channels` is how many interleaved
// channels the library's update() delivers; of a stereo core only the left one is kept, which in
// the OPL2-compatible state carries the same signal as the right.
class AdplugEmulator final : public OplEmulator {
 public:
  AdplugEmulator(std::unique_ptr<Copl> chip, int channels, std::string_view name, uint32_t rate,
                 double levelDecibels)
      : chip_(std::move(chip)),
        channels_(channels),
        name_(name),
        rate_(rate),
        levelTable_(levelTable(levelDecibels)) {
    chip_->init();
  }

  void write(uint8_t reg, uint8_t value) override {
    if (reg >= opl_register::WaveformBase && reg <= opl_register::WaveformLast) {
      waveforms_[reg - opl_register::WaveformBase] = value;
      chip_->write(reg, waveSelectEnabled_ ? value : 0);
      return;
    }
    chip_->write(reg, value);
    if (reg == opl_register::TestAndWaveSelect) {
      const bool enabled = (value & opl_register::WaveSelectEnable) != 0;
      if (enabled != waveSelectEnabled_) {
        waveSelectEnabled_ = enabled;
        resendWaveforms();
      }
    }
  }

  void generate(std::span<int16_t> samples) override {
    if (samples.empty()) return;
    if (channels_ == 1) {
      chip_->update(samples.data(), static_cast<int>(samples.size()));
    } else {
      interleaved_.resize(samples.size() * static_cast<size_t>(channels_));
      chip_->update(interleaved_.data(), static_cast<int>(samples.size()));
      for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = interleaved_[i * static_cast<size_t>(channels_)];
      }
    }
    if (levelTable_.empty()) return;
    for (int16_t& sample : samples) sample = levelTable_[static_cast<uint16_t>(sample)];
  }

  std::string_view name() const override { return name_; }
  uint32_t rate() const override { return rate_; }

 private:
  // Every sample scaled by the level, looked up by its 16 bits: one look-up per sample in place of
  // the scaling and its rounding. Empty for a level of unity.
  static std::vector<int16_t> levelTable(double levelDecibels) {
    if (levelDecibels == 0) return {};
    const double level = std::pow(10.0, levelDecibels / 20);
    std::vector<int16_t> table(size_t{1} << 16);
    for (int value = std::numeric_limits<int16_t>::min();
         value <= std::numeric_limits<int16_t>::max(); ++value) {
      // Every level is at most unity, so a scaled sample stays in range. Rounded half away from
      // zero as std::lround does.
      const double scaled = value * level;
      auto whole = static_cast<int>(scaled);   // towards zero
      const double fraction = scaled - whole;  // exact
      if (fraction >= 0.5) ++whole;
      if (fraction <= -0.5) --whole;
      table[static_cast<uint16_t>(value)] = static_cast<int16_t>(whole);
    }
    return table;
  }

  // Only registers that hold something other than the sine need telling.
  void resendWaveforms() {
    for (size_t i = 0; i < WaveformRegisters; ++i) {
      if (waveforms_[i] == 0) continue;
      chip_->write(static_cast<int>(opl_register::WaveformBase + i),
                   waveSelectEnabled_ ? waveforms_[i] : 0);
    }
  }

  std::unique_ptr<Copl> chip_;
  int channels_;
  std::string_view name_;
  uint32_t rate_;
  std::vector<int16_t> levelTable_;  // by the sample's 16 bits; empty at unity
  bool waveSelectEnabled_ = false;
  std::array<uint8_t, WaveformRegisters> waveforms_{};
  std::vector<short> interleaved_;
};

}  // namespace

std::unique_ptr<OplEmulator> makeOplEmulator(std::string_view name, uint32_t rate) {
  if (rate == 0 || rate > static_cast<uint32_t>(std::numeric_limits<int>::max())) return nullptr;
  const auto known = std::find(std::begin(OplEmulatorNames), std::end(OplEmulatorNames), name);
  if (known == std::end(OplEmulatorNames)) return nullptr;
  const int hz = static_cast<int>(rate);
  constexpr bool Bits16 = true;
  constexpr bool Stereo = false;
  std::unique_ptr<Copl> chip;
  int channels = 1;
  if (name == "nuked") {
    chip = std::make_unique<CNemuopl>(hz);  // always delivers stereo
    channels = 2;
  } else if (name == "mame") {
    chip = std::make_unique<CEmuopl>(hz, Bits16, Stereo);
  } else if (name == "dosbox") {
    chip = std::make_unique<CWemuopl>(hz, Bits16, Stereo);
  } else {
    chip = std::make_unique<CKemuopl>(hz, Bits16, Stereo);
  }
  const auto index = static_cast<size_t>(known - std::begin(OplEmulatorNames));
  return std::make_unique<AdplugEmulator>(std::move(chip), channels, *known, rate,
                                          OplEmulatorLevelDecibels[index]);
}

}  // namespace platform
