#include "platform/output/sound_renderer.h"

#include <algorithm>

namespace platform {

SoundRenderer::SoundRenderer(std::unique_ptr<OplEmulator> chip, SampleSink& sink, uint64_t origin)
    : chip_(std::move(chip)), sink_(sink), timing_(chip_->rate(), origin) {}

void SoundRenderer::onOplWrite(const OplWrite& write) {
  renderUpTo(write.clock);
  chip_->write(write.reg, write.value);
}

void SoundRenderer::keepUpWith(uint64_t clock) {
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
  chip_->generate(block);
  sink_.consume(block);
  rendered_ += count;
}

}  // namespace platform
