#include "platform/output/sound_renderer.h"

#include <algorithm>

namespace platform {

SoundRenderer::SoundRenderer(std::unique_ptr<OplEmulator> chip, SampleSink& sink, uint64_t origin)
    : chip_(std::move(chip)), sink_(sink), timing_(chip_->rate(), origin) {}

void SoundRenderer::onOplWrite(const OplWrite& write) {
  std::lock_guard guard(lock_);
  synthesiseTo(timing_.sampleAt(write.clock));
  chip_->write(write.reg, write.value);
}

void SoundRenderer::renderUpTo(uint64_t clock) {
  std::lock_guard guard(lock_);
  synthesiseTo(timing_.sampleAt(clock));
}

uint64_t SoundRenderer::samplesRendered() const {
  std::lock_guard guard(lock_);
  return rendered_;
}

void SoundRenderer::synthesiseTo(uint64_t sample) {
  while (rendered_ < sample) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(sample - rendered_, ChunkSamples));
    const std::span<int16_t> piece(chunk_.data(), count);
    chip_->generate(piece);
    sink_.consume(piece);
    rendered_ += count;
  }
}

}  // namespace platform
