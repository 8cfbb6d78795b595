#pragma once
// The card's sound split into stems: one per MIDI channel and one per rhythm instrument, which add
// up to the mix. The mix's chip is wrapped with one chip of the same core per melodic voice and one
// per rhythm instrument, so each sounds exactly its voice as the mix has it: its envelope, its
// phase and the chip's vibrato and tremolo are where the mix's are, whichever channel played it
// before. A voice's samples go to the stem of the channel it serves, as the driver tells the host
// (VoiceChannelObserver): from the first write after the message, the new note's first, the voice
// is the new channel's. A voice that passed from one channel to another while still sounding is
// therefore heard whole in the one stem or the other, never in both, and never missing.
//
// Every chip gets every write, in the same order, since Nuked OPL3 times each write two of its own
// samples after the one before: a chip given fewer writes would hear them sooner. What a chip must
// not sound is changed in the value alone. In a voice's chip every other voice has its key up and
// its pitch at zero, so that its operators give exactly 0 (an operator that is silent but whose
// phase turns gives -1 half the time), and no rhythm key goes down. The rhythm instruments share
// voices 7 and 8 and read each other's phases (the hi-hat and top cymbal the phases of operators
// 13 and 17, the snare drum that of 13), so a rhythm instrument's chip keeps every key and pitch
// of voices 6 to 8, and the other instruments' operators have an attack rate of 0 and the half
// sine: keyed, their phases restart as the mix's do, their envelopes never rise and they give
// exactly 0. In melodic mode the voices' own chips are heard, in rhythm mode the rhythm chips in
// place of voices 6 to 8.
//
// The wrapper is itself an emulator, so the renderer drives all the chips in the same blocks, and
// leaves all of them standing through a silence it makes without them: every chip stays on the
// mix's clock. Each stem sample is the sum of the chips' 16-bit samples that made it, so the stems
// add up to the mix to within the chips' own rounding, a step per chip that sounds; that rounding
// is given to the loudest stem of the sample (a stem that never sounded gets none), so the stems
// add up to the mix exactly, unless the mix's chip held a sample at full scale.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/host_interface.h"
#include "platform/output/opl_emulator.h"

namespace platform {

inline constexpr size_t ChannelStemCount = 16;

struct RhythmStem {
  std::string_view name;  // as the stem's file is named
  uint8_t keyBit;         // of register BDh
  uint8_t ownOperators;   // bit n: the operator at offset 10h + n (voices 6 to 8) is this one's
};

// In the order of their key bits, high to low.
inline constexpr RhythmStem RhythmStems[] = {
    {"bass-drum", 0x10, 0b001001},   // both operators of voice 6
    {"snare-drum", 0x08, 0b010000},  // voice 7's carrier, operator 16
    {"tom-tom", 0x04, 0b000100},     // voice 8's modulator, operator 14
    {"top-cymbal", 0x02, 0b100000},  // voice 8's carrier, operator 17
    {"hi-hat", 0x01, 0b000010},      // voice 7's modulator, operator 13
};

inline constexpr size_t StemCount = ChannelStemCount + std::size(RhythmStems);

// Stems 0 to 15 are the channels, then the rhythm instruments in the table's order; each piece
// holds the samples of one generate() call, before any level.
using StemSamples = std::array<std::vector<int32_t>, StemCount>;

class StemSink {
 public:
  virtual ~StemSink() = default;
  virtual void consumeStems(const StemSamples& stems) = 0;
};

class StemChips final : public OplEmulator, public VoiceChannelObserver {
 public:
  // The mix's chip of `core` and the chips of its stems, each at `rate`; nullptr when the core
  // cannot make them (an unknown name, or a core that allows one chip at a time).
  static std::unique_ptr<StemChips> make(std::string_view core, uint32_t rate, StemSink& sink);

  // OplEmulator: the mix's samples; the stems' go to the sink first.
  void write(uint8_t reg, uint8_t value) override;
  void generate(std::span<int16_t> samples) override;
  // The stems' silence too, while every chip stands still.
  void silenceMadeWithout(size_t samples) override;
  int loudestSample() const override { return mix_->loudestSample(); }
  std::string_view name() const override { return mix_->name(); }
  uint32_t rate() const override { return mix_->rate(); }

  // VoiceChannelObserver: takes effect with the next write.
  void voiceServes(uint8_t voice, uint8_t channel) override;

 private:
  static constexpr size_t VoiceCount = 9;
  static constexpr uint8_t NoChannel = 0xFF;

  StemChips(std::unique_ptr<OplEmulator> mix, StemSink& sink) : mix_(std::move(mix)), sink_(sink) {}
  // Each chip rounds its own samples, so the stems' sum may miss the mix's by a step for each of
  // the `heardChips` that sound: what is missing goes to the loudest stem of the sample (or the
  // one loudest last, where all rounded to 0).
  void giveRoundingToLoudest(std::span<const int16_t> mix, size_t heardChips);

  std::unique_ptr<OplEmulator> mix_;
  StemSink& sink_;
  std::array<std::unique_ptr<OplEmulator>, VoiceCount> voiceChips_;
  std::array<std::unique_ptr<OplEmulator>, std::size(RhythmStems)> rhythmChips_;
  std::array<uint8_t, VoiceCount> channelOf_{};
  std::array<uint8_t, VoiceCount> nextChannelOf_{};
  bool rhythmMode_ = false;
  size_t loudestStem_ = StemCount;  // the loudest of the last sample that had one; none yet
  std::vector<int16_t> piece_;
  StemSamples stems_;
};

}  // namespace platform
