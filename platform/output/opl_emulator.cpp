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
        level_(std::pow(10.0, levelDecibels / 20)) {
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
    if (level_ != 1.0) scaleSamples(samples, level_);
  }

  std::string_view name() const override { return name_; }
  uint32_t rate() const override { return rate_; }

 private:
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
  double level_;  // the factor of the core's level; unity for Nuked
  bool waveSelectEnabled_ = false;
  std::array<uint8_t, WaveformRegisters> waveforms_{};
  std::vector<short> interleaved_;
};

}  // namespace

// A plain scalar loop: 1.1% of a render's instructions on the mame core, too little for a vector
// build to show in a render's time.
void scaleSamples(std::span<int16_t> samples, double level) {
  // For a 16-bit sample the sum with one half is exact, so the conversion towards zero rounds it,
  // with no table.
  for (int16_t& sample : samples) {
    const double scaled = sample * level;
    sample = static_cast<int16_t>(static_cast<int32_t>(scaled + std::copysign(0.5, scaled)));
  }
}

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
