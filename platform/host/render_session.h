#pragma once
// The sound outputs of a headless run: the sound file of --render (WAV or FLAC, through the
// renderer) and the VGM log of --capture, either or both, fed by the machine's AdLib card from the
// moment the session opens; or, for the first pass of a normalized render, a sink that measures.
// The session is the machine's progress monitor and, with sound, draws the progress bar on its
// output stream.
//
// Nothing is lost: each file is written beside its target and takes the target's name when the
// first entry starts playing, so a refusal, a failed start or a run that plays nothing leaves the
// target as it was and nothing beside it. The sound file holds the music: it begins when the first
// entry starts and ends when the player's main loop ends, unless the run was ended while a song
// still played (Alt-X, the time guard, a signal): then the shut-down's fade stays in, so the file
// never ends mid-note. The VGM log keeps every write. A write that fails ends the run at once:
// pump() throws OutputFailure, and finish() completes what reached the files.
//
// Use: open() before the program runs (an unwritable file is reported then, before anything
// plays); pump() whenever the machine clock has moved; finish() once the program has returned.
// Without a card the sound file holds the run's silence.

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/host/render_progress.h"
#include "platform/host/staged_output.h"
#include "platform/host_interface.h"
#include "platform/output/audio_file_writer.h"
#include "platform/output/gain_stage.h"
#include "platform/output/opl_emulator.h"
#include "platform/output/sound_renderer.h"
#include "platform/output/vgm_writer.h"

namespace platform {
class Machine;
}

namespace platform::host {

struct RenderSettings {
  std::string soundFile;                              // --render; empty for none
  std::string captureFile;                            // --capture; empty for none
  std::string opl = std::string(DefaultOplEmulator);  // --opl
  uint32_t rate = 44'100;                             // --rate
  double gainDecibels = 0;                            // --gain, or the normalizing gain
  bool limitPeaks = false;                            // normalizing: peaks held below full scale
  // Whether the run may make more sound than a plain WAV holds (its guard is off or long enough):
  // a WAV is then written so that it becomes RF64 past 4 GiB.
  bool mayPass4GiB = false;
  SampleSink* measure =
      nullptr;  // in place of a sound file: the samples go here, nothing is written
};

// Where the progress bar and the summary line go, whether that is a terminal, and the progress
// channel of a --render-each parent.
struct ProgressOutput {
  std::FILE* stream;
  bool terminal;
  ProgressChannel channel = ProgressChannel();
  static ProgressOutput standardError();
};

// A file could not be written: the run ends at once. what() is the one line to show.
class OutputFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RenderSession final : private ProgressMonitor {
 public:
  struct Opened {
    std::unique_ptr<RenderSession> session;  // null when a file cannot be written
    std::string error;                       // one line, naming the file
  };
  static Opened open(Machine& machine, const RenderSettings& settings,
                     ProgressOutput progress = ProgressOutput::standardError());

  RenderSession(const RenderSession&) = delete;
  RenderSession& operator=(const RenderSession&) = delete;
  ~RenderSession();

  // Makes the sound that the machine's clock has passed, in the renderer's blocks; throws
  // OutputFailure once a file cannot be written.
  void pump();

  // Makes the sound up to the machine's clock, completes the files, leaves the card and prints
  // the summary line (when there is sound). Empty when every file is whole, else the first
  // failure as one line (what the sound file holds then is said in it). Later calls do nothing
  // and return empty.
  std::string finish();

  // Samples that reached the sound file (or the measuring sink).
  uint64_t samplesWritten() const { return gate_.passed(); }
  // Samples held at the 16-bit limits by the gain.
  uint64_t clippedSamples() const { return gain_ ? gain_->clippedSamples() : 0; }
  // Whether an entry started, so the outputs are in place.
  bool played() const { return placed_; }

 private:
  // Lets the samples from the one where the music starts to the one where it ends through to the
  // file. The renderer makes its samples a little after the clock passed them, so the gate is set
  // by sample numbers, not by when the samples come.
  class RecordingGate final : public SampleSink {
   public:
    static constexpr uint64_t Never = ~uint64_t{0};

    void attach(SampleSink& file) { file_ = &file; }
    void consume(std::span<const int16_t> samples) override;
    void openAt(uint64_t sample) { opening_ = sample; }
    void closeAt(uint64_t sample) { closing_ = sample; }
    uint64_t passed() const { return passed_; }

   private:
    SampleSink* file_ = nullptr;
    uint64_t opening_ = Never;
    uint64_t closing_ = Never;
    uint64_t seen_ = 0;  // samples that came, let through or not
    uint64_t passed_ = 0;
  };

  RenderSession(Machine& machine, ProgressOutput progress)
      : machine_(machine), progress_(progress.stream, progress.terminal, 0, progress.channel) {}

  void entryStarted(std::string_view name, uint32_t lengthTicks, EntryStart start) override;
  void entryPosition(uint32_t positionTicks) override;
  void runEnded() override;

  void placeOutputs();
  // Whether an output has failed, looked at on every clock move; failure() then says how.
  bool failed() const {
    return !placeError_.empty() || (soundFile_ && soundFile_->failed()) ||
           (capture_ && capture_->failed());
  }
  std::string failure() const;
  void detach();
  std::string summary() const;
  std::string soundLength(uint64_t samples) const;

  Machine& machine_;
  RenderProgress progress_;
  std::unique_ptr<StagedOutput> soundStage_;
  std::unique_ptr<StagedOutput> captureStage_;
  std::unique_ptr<AudioFileWriter> soundFile_;
  std::unique_ptr<GainStage> gain_;
  RecordingGate gate_;
  std::unique_ptr<SoundRenderer> renderer_;
  std::unique_ptr<VgmWriter> capture_;
  bool measuring_ = false;
  bool attached_ = false;
  bool placed_ = false;
  std::string placeError_;
  std::set<std::string> songs_;
  int entries_ = 0;
  int loops_ = 0;
  uint32_t lengthTicks_ = 0;
  uint32_t positionTicks_ = 0;
};

}  // namespace platform::host
