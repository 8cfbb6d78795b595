#include "platform/output/stem_chips.h"

#include <cstdlib>
#include <optional>

namespace platform {

namespace {

using namespace opl_register;

constexpr uint8_t PitchBases[] = {FNumberLowBase, KeyBlockBase};
constexpr uint8_t AttackRateBits = 0xF0;
constexpr uint8_t HalfSine = 1;
constexpr size_t FirstRhythmVoice = 6;
constexpr size_t VoicesBesideRhythm = 6;
constexpr uint8_t FirstRhythmOperator = 0x10;  // offset of voice 6's modulator
constexpr uint8_t LastRhythmOperator = 0x15;   // offset of voice 8's carrier

// The voice whose pitch register (A0h to A8h, B0h to B8h: F-number, block, key) `reg` is; none
// for another register.
std::optional<size_t> pitchedVoiceOf(uint8_t reg) {
  for (const uint8_t base : PitchBases) {
    if (reg >= base && reg < base + VoiceCount) return reg - base;
  }
  return std::nullopt;
}

// The offset of rhythm operator `reg - base`, counted from voice 6's modulator; none for another
// register.
std::optional<uint8_t> rhythmOperatorOf(uint8_t reg, uint8_t base) {
  if (reg < base + FirstRhythmOperator || reg > base + LastRhythmOperator) return std::nullopt;
  const auto offset = static_cast<uint8_t>(reg - base);
  if (offset % 8 > 5) return std::nullopt;  // no operator there
  return static_cast<uint8_t>(offset - FirstRhythmOperator);
}

// What the chip of voice `voice` is given for a write. Every other voice stands with its key up
// and no pitch, so its operators give exactly 0 (a silent operator's phase still turns, and half
// of its turn gives -1), and no rhythm instrument is keyed.
uint8_t voiceChipValue(size_t voice, uint8_t reg, uint8_t value) {
  if (reg == RhythmAndDepth) return static_cast<uint8_t>(value & ~RhythmKeyBits);
  const auto pitched = pitchedVoiceOf(reg);
  return pitched && *pitched != voice ? 0 : value;
}

// What the chip of rhythm instrument `stem` is given for a write: voices 0 to 5 stand with no key
// and no pitch, and the other instruments' operators keep their pitch, so that the phases this
// one reads turn as the mix's, but never rise (an attack rate of 0) and give exactly 0 while
// silent (the half sine, which has no negative half).
uint8_t rhythmChipValue(const RhythmStem& stem, uint8_t reg, uint8_t value) {
  if (const auto pitched = pitchedVoiceOf(reg)) return *pitched < FirstRhythmVoice ? 0 : value;
  const auto owns = [&stem](uint8_t op) { return (stem.ownOperators >> op & 1) != 0; };
  if (const auto op = rhythmOperatorOf(reg, AttackDecayBase); op && !owns(*op)) {
    return static_cast<uint8_t>(value & ~AttackRateBits);
  }
  if (const auto op = rhythmOperatorOf(reg, WaveformBase); op && !owns(*op)) return HalfSine;
  return value;
}

void addInto(std::vector<int32_t>& stem, std::span<const int16_t> samples) {
  for (size_t index = 0; index < samples.size(); ++index) stem[index] += samples[index];
}

}  // namespace

std::unique_ptr<StemChips> StemChips::make(std::string_view core, uint32_t rate, StemSink& sink) {
  std::unique_ptr<OplEmulator> mix = makeOplEmulator(core, rate);
  if (!mix) return nullptr;
  auto chips = std::unique_ptr<StemChips>(new StemChips(std::move(mix), sink));
  for (auto& chip : chips->voiceChips_) {
    chip = makeOplEmulator(core, rate);
    if (!chip) return nullptr;
  }
  // A fresh chip's operators all have an attack rate of 0, so another instrument's never rise.
  for (auto& chip : chips->rhythmChips_) {
    chip = makeOplEmulator(core, rate);
    if (!chip) return nullptr;
  }
  chips->channelOf_.fill(NoChannel);
  chips->nextChannelOf_.fill(NoChannel);
  return chips;
}

void StemChips::voiceServes(uint8_t voice, uint8_t channel) {
  if (voice < VoiceCount) nextChannelOf_[voice] = channel;
}

void StemChips::write(uint8_t reg, uint8_t value) {
  // The renderer has made every sample before this write: what follows is the new channel's.
  channelOf_ = nextChannelOf_;
  if (reg == RhythmAndDepth) rhythmMode_ = (value & RhythmModeBit) != 0;
  mix_->write(reg, value);
  for (size_t voice = 0; voice < VoiceCount; ++voice) {
    voiceChips_[voice]->write(reg, voiceChipValue(voice, reg, value));
  }
  for (size_t stem = 0; stem < rhythmChips_.size(); ++stem) {
    rhythmChips_[stem]->write(reg, rhythmChipValue(RhythmStems[stem], reg, value));
  }
}

void StemChips::generate(std::span<int16_t> samples) {
  mix_->generate(samples);
  for (std::vector<int32_t>& stem : stems_) stem.assign(samples.size(), 0);
  piece_.resize(samples.size());
  const size_t heardVoices = rhythmMode_ ? VoicesBesideRhythm : VoiceCount;
  // Every chip runs, heard or not, so that each stays on the mix's clock.
  for (size_t voice = 0; voice < VoiceCount; ++voice) {
    voiceChips_[voice]->generate(piece_);
    const uint8_t channel = channelOf_[voice];
    if (voice < heardVoices && channel < ChannelStemCount) addInto(stems_[channel], piece_);
  }
  for (size_t stem = 0; stem < rhythmChips_.size(); ++stem) {
    rhythmChips_[stem]->generate(piece_);
    if (rhythmMode_) addInto(stems_[ChannelStemCount + stem], piece_);
  }
  giveRoundingToLoudest(samples, heardVoices + (rhythmMode_ ? rhythmChips_.size() : 0));
  sink_.consumeStems(stems_);
}

void StemChips::giveRoundingToLoudest(std::span<const int16_t> mix, size_t heardChips) {
  const auto rounding = static_cast<int32_t>(heardChips);
  for (size_t index = 0; index < mix.size(); ++index) {
    int32_t sum = 0;
    int32_t loudest = 0;
    for (size_t stem = 0; stem < StemCount; ++stem) {
      const int32_t sample = stems_[stem][index];
      sum += sample;
      if (std::abs(sample) > loudest) {
        loudest = std::abs(sample);
        loudestStem_ = stem;
      }
    }
    // Where every chip rounded to 0, the stem that was loudest last takes it. More than rounding
    // is the mix's own: a sample that its chip held at full scale.
    const int32_t left = mix[index] - sum;
    if (left != 0 && std::abs(left) <= rounding && loudestStem_ < StemCount) {
      stems_[loudestStem_][index] += left;
    }
  }
}

void StemChips::silenceMadeWithout(size_t samples) {
  for (std::vector<int32_t>& stem : stems_) stem.assign(samples, 0);
  sink_.consumeStems(stems_);
}

}  // namespace platform
