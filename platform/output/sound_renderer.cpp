/*
 * Turns clocked register writes into an unbroken run of samples. Writes and clock moves both end
 * in synthesise(), which fills block_, hands it to the sink and advances rendered_ and the next
 * block's clock.
 */
#include "platform/output/sound_renderer.h"

#include <algorithm>

#include "platform/output/opl_emulator.h"

namespace platform {

// The rate is read from chip_, since the parameter has been moved from by then; chip_ must
// therefore stay declared before timing_.
SoundRenderer::SoundRenderer(std::unique_ptr<OplEmulator> chip, SampleSink& sink, uint64_t origin)
    : chip_(std::move(chip)), sink_(sink), timing_(chip_->rate(), origin) {
  nextBlockEnd_ = timing_.firstClockOf(BlockSamples);
}

SoundRenderer::~SoundRenderer() = default;

using namespace opl_register;

void SoundRenderer::onOplWrite(const OplWrite& write) {
  // Rendering comes first so earlier samples use the old registers; it also changes silentRun_,
  // hence the reset last.
  renderUpTo(write.clock);
  chip_->write(write.reg, write.value);
  follow(write.reg, write.value);
  silentRun_ = 0;
}

void SoundRenderer::follow(uint8_t reg, uint8_t value) {
  if (reg >= KeyBlockBase && reg < KeyBlockBase + VoiceCount) {
    const auto bit = static_cast<uint16_t>(1u << (reg - KeyBlockBase));
    keyedVoices_ = (value & KeyOnBit) ? static_cast<uint16_t>(keyedVoices_ | bit)
                                      : static_cast<uint16_t>(keyedVoices_ & ~bit);
  } else if (reg == RhythmAndDepth) {
    rhythmKeys_ = value & RhythmKeyBits;
  } else if (reg == CompositeSineAndNoteSelect) {
    compositeSine_ = (value & CompositeSineBit) != 0;
  }
}

void SoundRenderer::makeWholeBlocksBefore(uint64_t clock) {
  // With 1,000 samples rendered and the clock in sample 3,100, two blocks reach 3,048 and the
  // other 52 wait.
  const uint64_t sample = timing_.sampleAt(clock);
  while (sample >= rendered_ + BlockSamples) synthesise(BlockSamples);
}

void SoundRenderer::renderUpTo(uint64_t clock) {
  const uint64_t sample = timing_.sampleAt(clock);
  while (rendered_ < sample) {
    synthesise(static_cast<size_t>(std::min<uint64_t>(sample - rendered_, BlockSamples)));
  }
}

void SoundRenderer::synthesise(size_t count) {
  const std::span<int16_t> block(block_.data(), count);
  if (silentUntilNextWrite()) {
    std::fill(block.begin(), block.end(), int16_t{0});
    chip_->silenceMadeWithout(count);
    skipped_ += count;
  } else {
    chip_->generate(block);
    // The silence at the block's end, added to the run when the whole block was silent.
    const auto sounding =
        std::find_if(block.rbegin(), block.rend(), [](int16_t s) { return s != 0; });
    // If the last nonzero sample of 1,024 is at index 1,000, the run restarts at 23.
    const auto silent = static_cast<uint64_t>(sounding - block.rbegin());
    silentRun_ = silent == count ? silentRun_ + silent : silent;
  }
  sink_.consume(block);
  rendered_ += count;
  nextBlockEnd_ = timing_.firstClockOf(rendered_ + BlockSamples);
}

}  // namespace platform
