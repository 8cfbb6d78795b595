#include "platform/output/opl_emulator.h"

#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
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

  int loudestSample() const override { return level_ ? level_->loudest() : LoudestMagnitude; }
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

namespace {

// `sample` times `level`, rounded half away from zero: for a 16-bit sample the sum with one half
// is exact, so the conversion towards zero rounds it.
int16_t productInDoublePrecision(int sample, double level) {
  const double scaled = sample * level;
  return static_cast<int16_t>(static_cast<int32_t>(scaled + std::copysign(0.5, scaled)));
}

}  // namespace

SampleScale::SampleScale(double level) {
  constexpr double Unity = 4'294'967'296.0;  // 2^32
  const double multiplier = std::nearbyint(level * Unity);
  if (multiplier >= 0 && multiplier < Unity) {
    const auto fixed = static_cast<uint32_t>(multiplier);
    multiplierHigh_ = static_cast<uint16_t>(fixed >> 16);
    multiplierLow_ = static_cast<uint16_t>(fixed);
    // Both ways of scaling give a sample and its negation products of the same magnitude, so
    // the samples from 0 down to -32,768 stand for all.
    constexpr size_t Magnitudes = -INT16_MIN + 1;
    const auto scaled = std::make_unique_for_overwrite<int16_t[]>(Magnitudes);
    const auto expected = std::make_unique_for_overwrite<int16_t[]>(Magnitudes);
    for (size_t i = 0; i < Magnitudes; ++i) {
      scaled[i] = static_cast<int16_t>(-static_cast<int>(i));
      expected[i] = productInDoublePrecision(-static_cast<int>(i), level);
    }
    apply({scaled.get(), Magnitudes});
    if (std::equal(scaled.get(), scaled.get() + Magnitudes, expected.get())) return;
  }
  products_.resize(size_t{1} << 16);
  for (int sample = INT16_MIN; sample <= INT16_MAX; ++sample) {
    products_[static_cast<size_t>(sample - INT16_MIN)] = productInDoublePrecision(sample, level);
  }
}

int16_t SampleScale::fixedProduct(int16_t sample, uint16_t high, uint16_t low) {
  // The magnitude times the multiplier over 2^32, plus one half, in 16-bit pieces: the magnitude
  // times the high half gives the result's integer part (its high 16 bits) and a fraction (its
  // low 16 bits), to which the magnitude times the low half adds its high 16 bits; the one half
  // and these two fractions carry into the integer part when they reach 1.
  const auto sign = static_cast<uint16_t>(sample >> 15);  // all ones for a negative sample
  const auto magnitude = static_cast<uint16_t>((static_cast<uint16_t>(sample) ^ sign) - sign);
  const auto whole = static_cast<uint16_t>((uint32_t{magnitude} * high) >> 16);
  const auto fraction = static_cast<uint16_t>(magnitude * high);
  const auto lowFraction = static_cast<uint16_t>((uint32_t{magnitude} * low) >> 16);
  // fraction + lowFraction + 2^15 reaches 2^16 just when lowFraction > 2^15 - 1 - fraction, a
  // number within the signed 16 bits whose bits 0x7FFF ^ fraction are; lowFraction is under 2^15.
  const uint16_t carry =
      static_cast<int16_t>(lowFraction) > static_cast<int16_t>(fraction ^ 0x7FFF) ? 1 : 0;
  const auto product = static_cast<uint16_t>(whole + carry);
  return static_cast<int16_t>((product ^ sign) - sign);
}

namespace {

// Each of `count` samples times the multiplier `high` * 2^16 + `low` over 2^32, in place. On
// x86-64 it is made twice, for the 256-bit vectors of AVX2 and for any x86-64 (128-bit ones), and
// the first call takes the one the machine has; both give the same products.
#if defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void scaleByMultiplier(int16_t* sample, size_t count, uint16_t high, uint16_t low) {
  // In runs of a 256-bit vector's sixteen samples, each of which the compiler makes vector
  // operations even where it does not vectorise loops.
  constexpr size_t Lanes = 16;
  size_t at = 0;
#pragma GCC unroll 2
  for (; at + Lanes <= count; at += Lanes) {
    for (size_t lane = 0; lane < Lanes; ++lane) {
      sample[at + lane] = SampleScale::fixedProduct(sample[at + lane], high, low);
    }
  }
  for (; at < count; ++at) sample[at] = SampleScale::fixedProduct(sample[at], high, low);
}

}  // namespace

void SampleScale::apply(std::span<int16_t> samples) const {
  if (products_.empty()) {
    scaleByMultiplier(samples.data(), samples.size(), multiplierHigh_, multiplierLow_);
    return;
  }
  const int16_t* const product = products_.data() - INT16_MIN;
#pragma GCC unroll 8
  for (int16_t& sample : samples) sample = product[sample];
}

int SampleScale::loudest() const {
  // Scaling keeps a sample's sign and order, so the ends of the range tell.
  const auto productOf = [this](int16_t sample) {
    return products_.empty() ? fixedProduct(sample, multiplierHigh_, multiplierLow_)
                             : products_[static_cast<size_t>(sample - INT16_MIN)];
  };
  return std::max(-int{productOf(INT16_MIN)}, int{productOf(INT16_MAX)});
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
