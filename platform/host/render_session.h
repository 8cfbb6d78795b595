#pragma once
// The sound outputs of a headless run: the sound file of --render (WAV or FLAC, through the
// renderer) and the VGM log of --capture, either or both, fed by the machine's AdLib card from the
// moment the session opens. With a sound file it is also the machine's progress monitor and draws
// the progress bar on its output stream.
//
// Use: open() before the program runs (an unwritable file or an unknown extension is reported
// then, before anything plays); pump() whenever the machine clock has moved; finish() once the
// program has returned. Without a card the sound file holds the run's silence.

#include <cstdio>
#include <memory>
#include <string>

#include "platform/audio_file_writer.h"
#include "platform/host/render_progress.h"
#include "platform/opl_emulator.h"
#include "platform/sound_renderer.h"
#include "platform/vgm_writer.h"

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

class RenderSession {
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

  // Makes the sound up to the machine's clock.
  void pump();

  // Makes the sound up to the machine's clock, completes the files, leaves the card and prints
  // the summary line (when there is a sound file). Empty when every file is whole, else the first
  // failure as one line. Later calls do nothing and return empty.
  std::string finish();

  uint64_t samplesRendered() const { return renderer_ ? renderer_->samplesRendered() : 0; }

 private:
  RenderSession(Machine& machine, ProgressOutput progress)
      : machine_(machine), progress_(progress.stream, progress.terminal) {}

  void detach();
  std::string summary() const;

  Machine& machine_;
  RenderProgress progress_;
  std::unique_ptr<AudioFileWriter> soundFile_;
  std::unique_ptr<SoundRenderer> renderer_;
  std::unique_ptr<VgmWriter> capture_;
  bool attached_ = false;
};

}  // namespace platform::host
