#include "platform/output/opl_emulator.h"

#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace platform {

namespace {

constexpr size_t WaveformRegisters = opl_register::WaveformLast - opl_register::WaveformBase + 1;

// How the mono cores are asked to deliver their samples.
constexpr bool Bits16 = true;
constexpr bool Stereo = false;

// Whether an emulator of each core lives, for the cores that allow one at a time: the library's
// globals are the process's, and so is this.
std::array<std::atomic<bool>, std::size(OplCores)> liveCores{};

// One libadplug chip behind the YM3812's wave-select rule.
class AdplugEmulator final : public OplEmulator {
 public:
  // `live` is set while this emulator lives, when its core allows one at a time.
  AdplugEmulator(OplChip chip, const OplCore& core, uint32_t rate, std::atomic<bool>* live)
      : chip_(std::move(chip.chip)),
        channels_(chip.channels),
        name_(core.name),
        rate_(rate),
        level_(core.levelDecibels == 0
                   ? std::nullopt
                   : std::optional<SampleScale>(std::pow(10.0, core.levelDecibels / 20))),
        live_(live) {
    chip_->init();
  }
  ~AdplugEmulator() override {
    chip_.reset();  // the core's globals are free once the chip is gone
    if (live_ != nullptr) live_->store(false);
  }
  AdplugEmulator(const AdplugEmulator&) = delete;
  AdplugEmulator& operator=(const AdplugEmulator&) = delete;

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
    if (level_) level_->apply(samples);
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
  std::optional<SampleScale> level_;  // the core's level; none for Nuked
  std::atomic<bool>* live_;
  bool waveSelectEnabled_ = false;
  std::array<uint8_t, WaveformRegisters> waveforms_{};
  std::vector<short> interleaved_;
};

}  // namespace

SampleScale::SampleScale(double level) : products_(size_t{1} << 16) {
  // For a 16-bit sample the sum with one half is exact, so the conversion towards zero rounds it.
  for (int sample = INT16_MIN; sample <= INT16_MAX; ++sample) {
    const double scaled = sample * level;
    products_[static_cast<size_t>(sample - INT16_MIN)] =
        static_cast<int16_t>(static_cast<int32_t>(scaled + std::copysign(0.5, scaled)));
  }
}

void SampleScale::apply(std::span<int16_t> samples) const {
  const int16_t* const product = products_.data() - INT16_MIN;
#pragma GCC unroll 8
  for (int16_t& sample : samples) sample = product[sample];
}

OplChip makeNukedChip(int rate) {
  return {std::make_unique<CNemuopl>(rate), 2};  // always delivers stereo
}

OplChip makeMameChip(int rate) {
  return {std::make_unique<CEmuopl>(rate, Bits16, Stereo)};
}

OplChip makeDosboxChip(int rate) {
  return {std::make_unique<CWemuopl>(rate, Bits16, Stereo)};
}

OplChip makeKenChip(int rate) {
  return {std::make_unique<CKemuopl>(rate, Bits16, Stereo)};
}

std::unique_ptr<OplEmulator> makeOplEmulator(std::string_view name, uint32_t rate) {
  if (rate == 0 || rate > static_cast<uint32_t>(std::numeric_limits<int>::max())) return nullptr;
  const OplCore* core = findOplCore(name);
  if (core == nullptr) return nullptr;
  std::atomic<bool>* live = nullptr;
  if (core->oneAtATime) {
    live = &liveCores[static_cast<size_t>(core - std::begin(OplCores))];
    if (live->exchange(true)) return nullptr;
  }
  return std::make_unique<AdplugEmulator>(core->makeChip(static_cast<int>(rate)), *core, rate,
                                          live);
}

}  // namespace platform
