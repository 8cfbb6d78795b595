#pragma once
// The stems of a render (--stems=DIR): one sound file per MIDI channel that sounds and per rhythm
// instrument that sounds, in DIR beside the mixed file and of its kind (WAV or FLAC) and rate,
// named for what they hold: channel00.wav to channel15.wav (channels as the panel numbers them),
// bass-drum.wav, snare-drum.wav, tom-tom.wav, top-cymbal.wav and hi-hat.wav.
//
// Each stem takes the mix's level sample for sample: the gain's factor and the gain the peak limit
// gave that sample of the mix (GainObserver), with no limit of its own, so the stems still add up
// to the mix where the limit acts; each is rounded on its own, half a step at most. Each fades as
// the mix does (FadeFollower) and passes the same gate (RecordingGate), so it holds the very
// stretch the mixed file holds.
//
// Every file is written beside its target (StagedOutput) and takes its name at finish() when the
// run keeps its mixed file and the stem sounded (passed the floor a silent operator leaves); the
// others, and all of them when the run keeps nothing, are removed, so no half-written stem is left.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>

#include "platform/host/recording_gate.h"
#include "platform/host/staged_output.h"
#include "platform/output/audio_file_writer.h"
#include "platform/output/fade_out.h"
#include "platform/output/gain_stage.h"
#include "platform/output/sound_pipeline.h"
#include "platform/output/stem_chips.h"

namespace platform::host {

// The stems' extension for the mixed file `soundFile`: ".flac" beside a FLAC file (or standard
// output written as FLAC, `flac`), else ".wav" (the mixed file's writer refuses another kind).
std::string stemExtension(const std::string& soundFile, bool flac);
// The file of stem `stem` (see StemChips) in `directory`, with `extension`.
std::string stemFilePath(const std::string& directory, size_t stem, const std::string& extension);

class StemFiles final : public StemSink, public GainObserver, public FadeFollower {
 public:
  struct Opened {
    std::unique_ptr<StemFiles> files;  // null when a file cannot be written
    std::string error;                 // one line, naming the file or the folder
  };
  // Makes `directory` if it is missing. `extension` is the mixed file's.
  static Opened open(const std::string& directory, const std::string& extension, uint32_t rate,
                     AudioFileWriter::WavSize size);

  StemFiles(const StemFiles&) = delete;
  StemFiles& operator=(const StemFiles&) = delete;
  ~StemFiles() override;

  // StemSink: the stems' samples before the level, which wait for their gains.
  void consumeStems(const StemSamples& stems) override;
  // GainObserver: the mix's samples that left the level; the stems' same samples follow them.
  void gainsApplied(std::span<const double> gains) override;

  // The factor of the mix's level (SoundPipeline::gainFactor), before the first samples.
  void takeLevelOf(double gainFactor);

  // FadeFollower: each stem fades as the mix does.
  void fadeOut(uint64_t start, uint64_t end) override;

  // As the mixed file's gate is set.
  void openAt(uint64_t sample);
  void closeAt(uint64_t sample);

  bool failed() const;
  std::string failure() const;
  // Completes the files; with `keep`, the stems that sounded take their names. Empty when every
  // file is whole, else the first failure as one line.
  std::string finish(bool keep);
  // Stems put in place by finish().
  size_t placedCount() const { return placed_; }

 private:
  // What a stem holds that never passes this many steps (before the level) is no sound: the chip
  // leaves -1 half the time for an operator that is silent but whose phase turns (a rhythm
  // instrument beside its partner's, a channel's voices after its notes), a step or two for each.
  static constexpr double SilentFloor = 16;

  // One stem: its samples waiting for their gains, its fade, its gate and its file.
  struct Stem final : SampleSink {
    std::unique_ptr<StagedOutput> stage;
    std::unique_ptr<AudioFileWriter> writer;
    RecordingGate gate;
    FadeOut fade{gate};
    std::deque<int32_t> waiting;
    double silentFloor = SilentFloor;  // at the level
    bool sounded = false;
    void consume(std::span<const int16_t> samples) override;
  };

  StemFiles() = default;

  double gainFactor_ = 1;
  std::array<Stem, StemCount> stems_;
  std::vector<int16_t> leveled_;
  size_t placed_ = 0;
};

}  // namespace platform::host
