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
//
// Silence costs nothing: once no voice is keyed on (nor the rhythm section, nor the composite sine
// mode that keys voices by itself) and the chip has made SilenceSamples of digital silence since
// the last write, it stays silent until the next write, and the renderer makes that silence
// without asking the chip. The chip's own clocks stand still meanwhile, so what follows a silence
// starts from where they stood. Every host renders through this, so a window and a render of the
// same writes still agree sample for sample. A window holds its sound device meanwhile
// (silentUntilNextWrite(), window_host.h).

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/hardware/opl_write_listener.h"
#include "platform/output/sample_clock.h"
#include "platform/output/sample_sink.h"

namespace platform {

class OplEmulator;

class SoundRenderer final : public OplWriteListener {
 public:
  static constexpr size_t BlockSamples = 1024;
  static constexpr uint64_t SilenceSamples = 2 * BlockSamples;

  // The stream's sample 0 begins at the machine clock `origin` (see SampleClock).
  SoundRenderer(std::unique_ptr<OplEmulator> chip, SampleSink& sink, uint64_t origin);
  SoundRenderer(const SoundRenderer&) = delete;
  SoundRenderer& operator=(const SoundRenderer&) = delete;
  ~SoundRenderer() override;

  // A write whose clock lies before what is already made is applied at the next sample made.
  void onOplWrite(const OplWrite& write) override;

  // The machine clock has reached `clock`: makes every whole block that ends at or before its
  // sample. Called on every move of the clock, which mostly passes no block.
  void keepUpWith(uint64_t clock) {
    if (clock >= nextBlockEnd_) makeWholeBlocksBefore(clock);
  }

  // Makes every sample whose clocks all lie before `clock`: afterwards samplesRendered() is
  // timing().sampleAt(clock), or more if that many were made already.
  void renderUpTo(uint64_t clock);

  uint64_t samplesRendered() const { return rendered_; }
  // The clock at which the next whole block can be made (unless a write comes first).
  uint64_t nextBlockClock() const { return nextBlockEnd_; }
  // Samples made without the chip, as silence it would have made.
  uint64_t samplesSkipped() const { return skipped_; }
  // Whether every sample from here on is silence until the next write.
  bool silentUntilNextWrite() const { return silentRun_ >= SilenceSamples && !anythingKeyed(); }
  const SampleClock& timing() const { return timing_; }

 private:
  void makeWholeBlocksBefore(uint64_t clock);
  void synthesise(size_t count);
  // Notes what a write keys on or off.
  void follow(uint8_t reg, uint8_t value);
  bool anythingKeyed() const { return keyedVoices_ != 0 || rhythmKeys_ != 0 || compositeSine_; }

  std::unique_ptr<OplEmulator> chip_;
  SampleSink& sink_;
  SampleClock timing_;
  uint64_t rendered_ = 0;
  std::array<int16_t, BlockSamples> block_{};
  uint16_t keyedVoices_ = 0;  // bit n: voice n's key-on bit (B0h + n, bit 5)
  uint8_t rhythmKeys_ = 0;    // the rhythm section's key bits (BDh, bits 0 to 4)
  bool compositeSine_ = false;
  uint64_t silentRun_ = 0;     // samples of digital silence since the last write
  uint64_t nextBlockEnd_ = 0;  // the clock at which the next whole block is passed
  uint64_t skipped_ = 0;
};

}  // namespace platform
