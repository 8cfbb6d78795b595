#pragma once
// The card's sound: every register write reaches the OPL emulator at the exact sample in which it
// happens, never at a buffer boundary. Before a write is applied, every sample before the write's
// sample is made with the chip as it was; the write's own sample is the first that can hear it.
// renderUpTo() makes the samples up to a clock when no write comes for a while (the host calls it
// as the clock moves, and once at the end). Samples are mono, 16-bit signed, at the emulator's
// rate, and go to a sink in order, in pieces of any size.
//
// Threads: every call comes with the machine's interrupt flag held (platform::InterruptsDisabled on
// machine.cpu()): the card hands writes over from the interrupt or with interrupts disabled, and a
// host that advances the clock on one thread and renders on another holds the flag around both.
// That keeps writes and rendering in clock order. The renderer also takes a lock of its own, so no
// call can ever race with another; a write whose clock lies before what is already rendered (which
// only a caller without the flag can produce) is applied at once, at the next sample made. The sink
// is called with that lock held, on the thread that made the call, and must not call back.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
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
  // The stream's sample 0 begins at the machine clock `origin` (see SampleClock).
  SoundRenderer(std::unique_ptr<OplEmulator> chip, SampleSink& sink, uint64_t origin);
  SoundRenderer(const SoundRenderer&) = delete;
  SoundRenderer& operator=(const SoundRenderer&) = delete;

  void onOplWrite(const OplWrite& write) override;

  // Makes every sample whose clocks all lie before `clock`: afterwards samplesRendered() is
  // timing().sampleAt(clock), or more if that many were made already.
  void renderUpTo(uint64_t clock);

  uint64_t samplesRendered() const;
  const SampleClock& timing() const { return timing_; }

 private:
  static constexpr size_t ChunkSamples = 1024;

  void synthesiseTo(uint64_t sample);

  std::unique_ptr<OplEmulator> chip_;
  SampleSink& sink_;
  SampleClock timing_;
  mutable std::mutex lock_;
  uint64_t rendered_ = 0;
  std::array<int16_t, ChunkSamples> chunk_{};
};

}  // namespace platform
