#pragma once
// The card's sound on its way to a host: the OPL emulator's samples made by the renderer at the
// writes' own samples, then the output level (the gain and the peak limit, see GainStage), then
// the fade-out a host may ask for (FadeOut; it passes the sound as it is until then), then the
// host's sink. Every host builds its sound here, so a window plays what a render writes,
// sample for sample.
//
// The level is told the loudest sample the chip can make, so that a chip scaled down far enough
// passes it as a plain delay. The level's look-ahead holds the last DelaySamples back: they reach
// the sink with the next samples made, or with flush() at the end of a stream.

#include <cstdint>
#include <memory>

#include "platform/output/fade_out.h"
#include "platform/output/gain_stage.h"
#include "platform/output/opl_emulator.h"
#include "platform/output/sample_sink.h"
#include "platform/output/sound_renderer.h"

namespace platform {

// Who fades as the pipeline's sound does (a render's stems, which add up to it).
class FadeFollower {
 public:
  virtual ~FadeFollower() = default;
  virtual void fadeOut(uint64_t start, uint64_t end) = 0;
};

class SoundPipeline {
 public:
  static constexpr size_t DelaySamples = GainStage::LookAheadSamples;

  // The stream's sample 0 begins at the machine clock `origin`.
  SoundPipeline(std::unique_ptr<OplEmulator> chip, double gainDecibels, SampleSink& sink,
                uint64_t origin)
      : fade_(sink),
        level_(fade_, gainDecibels, chip->loudestSample()),
        renderer_(std::move(chip), level_, origin) {}
  SoundPipeline(const SoundPipeline&) = delete;
  SoundPipeline& operator=(const SoundPipeline&) = delete;

  // What the card's writes go to, and what the host moves on as the clock moves.
  SoundRenderer& renderer() { return renderer_; }
  const SoundRenderer& renderer() const { return renderer_; }

  // The level's factor and the gain each sample leaves with, for what follows the mix's level.
  double gainFactor() const { return level_.factor(); }
  void observeGains(GainObserver* observer) { level_.setObserver(observer); }
  // The sound falls to silence from sample `start` to sample `end`, in the numbers of the
  // renderer's timing, and stays silent after (see FadeOut::fade).
  void fadeOut(uint64_t start, uint64_t end) {
    fade_.fade(start, end);
    if (fadeFollower_ != nullptr) fadeFollower_->fadeOut(start, end);
  }
  // nullptr: none.
  void followFades(FadeFollower* follower) { fadeFollower_ = follower; }
  // The first sample of the silence a fade ends in; FadeOut::Never without one.
  uint64_t silentFrom() const { return fade_.silentFrom(); }

  // Makes every sample before `clock` and delivers all of them to the sink: the end of a stream.
  void finishAt(uint64_t clock) {
    renderer_.renderUpTo(clock);
    level_.flush();
  }

 private:
  FadeOut fade_;
  GainStage level_;
  SoundRenderer renderer_;
  FadeFollower* fadeFollower_ = nullptr;
};

}  // namespace platform
