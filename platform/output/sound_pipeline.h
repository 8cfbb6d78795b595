#pragma once
// The card's sound on its way to a host: the OPL emulator's samples made by the renderer at the
// writes' own samples, then the output level (the gain and the peak limit, see GainStage), then
// the host's sink. Every host builds its sound here, so a window plays what a render writes,
// sample for sample.
//
// The level's look-ahead holds the last DelaySamples back: they reach the sink with the next
// samples made, or with flush() at the end of a stream.

#include <cstdint>
#include <memory>

#include "platform/output/gain_stage.h"
#include "platform/output/opl_emulator.h"
#include "platform/output/sample_sink.h"
#include "platform/output/sound_renderer.h"

namespace platform {

class SoundPipeline {
 public:
  static constexpr size_t DelaySamples = GainStage::LookAheadSamples;

  // The stream's sample 0 begins at the machine clock `origin`.
  SoundPipeline(std::unique_ptr<OplEmulator> chip, double gainDecibels, SampleSink& sink,
                uint64_t origin)
      : level_(sink, gainDecibels), renderer_(std::move(chip), level_, origin) {}
  SoundPipeline(const SoundPipeline&) = delete;
  SoundPipeline& operator=(const SoundPipeline&) = delete;

  // What the card's writes go to, and what the host moves on as the clock moves.
  SoundRenderer& renderer() { return renderer_; }
  const SoundRenderer& renderer() const { return renderer_; }

  // The level's factor and the gain each sample leaves with, for what follows the mix's level.
  double gainFactor() const { return level_.factor(); }
  void observeGains(GainObserver* observer) { level_.setObserver(observer); }

  // Makes every sample before `clock` and delivers all of them to the sink: the end of a stream.
  void finishAt(uint64_t clock) {
    renderer_.renderUpTo(clock);
    level_.flush();
  }

 private:
  GainStage level_;
  SoundRenderer renderer_;
};

}  // namespace platform
