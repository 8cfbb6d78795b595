#pragma once
// The sound outputs of a headless run: the sound file of --render (WAV or FLAC, through the
// renderer) and the VGM log of --capture, either or both, fed by the machine's AdLib card from the
// moment the session opens. With a sound file it is also the machine's progress monitor and draws
// the progress bar on its output stream. The sound file holds the music: it begins when the first
// entry starts playing and ends when the player's main loop ends, so the silent start-up (card
// detection, the panel) and the shut-down's fade are left out; the VGM log keeps every write.
//
// Use: open() before the program runs (an unwritable file or an unknown extension is reported
// then, before anything plays); pump() whenever the machine clock has moved; finish() once the
// program has returned. Without a card the sound file holds the run's silence.

#include <cstdio>
#include <memory>
#include <string>

#include "platform/host/render_progress.h"
#include "platform/output/audio_file_writer.h"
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
};

// Where the progress bar and the summary line go, and whether that is a terminal.
struct ProgressOutput {
  std::FILE* stream;
  bool terminal;
  static ProgressOutput standardError();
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

  // Makes the sound that the machine's clock has passed, in the renderer's blocks.
  void pump();

  // Makes the sound up to the machine's clock, completes the files, leaves the card and prints
  // the summary line (when there is a sound file). Empty when every file is whole, else the first
  // failure as one line. Later calls do nothing and return empty.
  std::string finish();

  // Samples written to the sound file.
  uint64_t samplesWritten() const { return gate_.passed(); }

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
    bool everOpened() const { return opening_ != Never; }
    uint64_t passed() const { return passed_; }

   private:
    SampleSink* file_ = nullptr;
    uint64_t opening_ = Never;
    uint64_t closing_ = Never;
    uint64_t seen_ = 0;  // samples that came, let through or not
    uint64_t passed_ = 0;
  };

  RenderSession(Machine& machine, ProgressOutput progress)
      : machine_(machine), progress_(progress.stream, progress.terminal) {}

  void entryStarted(std::string_view name, uint32_t lengthTicks) override;
  void entryPosition(uint32_t positionTicks) override;
  void runEnded() override;

  void detach();
  std::string summary() const;

  Machine& machine_;
  RenderProgress progress_;
  std::unique_ptr<AudioFileWriter> soundFile_;
  RecordingGate gate_;
  std::unique_ptr<SoundRenderer> renderer_;
  std::unique_ptr<VgmWriter> capture_;
  bool attached_ = false;
};

}  // namespace platform::host
