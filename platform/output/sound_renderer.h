#pragma once
// The card's sound: every register write reaches the OPL emulator at the exact sample in which it
// happens, never at a buffer boundary. Before a write is applied, every sample before the write's
// sample is made with the chip as it was; the write's own sample is the first that can hear it.
// Samples are mono, 16-bit signed, at the emulator's rate, and go to a sink in order.
//
// The chip is asked for its samples in blocks whose split depends only on the writes' samples and
// the rate, never on how often the host looks: from the sound's end, blocks of BlockSamples, and a
// shorter one up to the next write's sample. Some emulators give slightly different samples for
// different splits of one stretch, so a window and a render of the same writes agree only so.
// keepUpWith() makes the blocks that lie wholly before a clock (the host calls it as the clock
// moves: no write can fall into them any more); renderUpTo() makes every sample before a clock,
// for the end of a stream.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/hardware/opl_write_listener.h"
#include "platform/output/opl_emulator.h"
#include "platform/output/sample_clock.h"

namespace platform {

class SampleSink {
 public:
  virtual ~SampleSink() = default;
  virtual void consume(std::span<const int16_t> samples) = 0;
};

class SoundRenderer final : public OplWriteListener {
 public:
  static constexpr size_t BlockSamples = 1024;

  // The stream's sample 0 begins at the machine clock `origin` (see SampleClock).
  SoundRenderer(std::unique_ptr<OplEmulator> chip, SampleSink& sink, uint64_t origin);
  SoundRenderer(const SoundRenderer&) = delete;
  SoundRenderer& operator=(const SoundRenderer&) = delete;

  // A write whose clock lies before what is already made is applied at the next sample made.
  void onOplWrite(const OplWrite& write) override;

  // The machine clock has reached `clock`: makes every whole block that ends at or before its
  // sample.
  void keepUpWith(uint64_t clock);

  // Makes every sample whose clocks all lie before `clock`: afterwards samplesRendered() is
  // timing().sampleAt(clock), or more if that many were made already.
  void renderUpTo(uint64_t clock);

  uint64_t samplesRendered() const { return rendered_; }
  const SampleClock& timing() const { return timing_; }

 private:
  void synthesise(size_t count);

  std::unique_ptr<OplEmulator> chip_;
  SampleSink& sink_;
  SampleClock timing_;
  uint64_t rendered_ = 0;
  std::array<int16_t, BlockSamples> block_{};
};

}  // namespace platform
