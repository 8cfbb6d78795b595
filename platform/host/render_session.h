#pragma once
// The sound outputs of a headless run, fed by the machine's AdLib card from the moment the session
// opens: the run's files (see RenderOutputs) and the card's sound through the sound pipeline into
// the sound file, or, for the first pass of a normalized render, into a sink that measures. The
// session is the machine's progress monitor and, with sound, draws the progress bar on its output
// stream and ends with the summary line (see RenderSummary).
//
// The files take their targets' names once a song has sounded (its position has moved past its
// start), or at the end of a run that ended well: a run that fails before any sound, such as one
// whose only song ends within its first tick, leaves an earlier file as it was.
//
// The sound file holds the music: it begins when the first entry starts and ends when the player's
// main loop ends, unless the run was ended while a song still played (Alt-X, the time guard, a
// signal): then the shut-down's fade stays in, so the file never ends mid-note. The VGM log keeps
// every write. With --fade a run cut short ends in its fade instead (fadeBefore(), QuitFade).
// A write that fails ends the run at once: pump() throws OutputFailure, and finish()
// completes what reached the files.
//
// Use: open() before the program runs (an unwritable file is reported then, before anything
// plays); pump() whenever the machine clock has moved; finish() once the program has returned,
// then tellSummary() after whatever the program had to say.
// Without a card the sound file holds the run's silence. With stems the card's sound is also split
// into a file per channel and rhythm instrument (StemChips, StemFiles), told by the host port
// which channel each voice serves; they are put in place at finish() when the sound file is.

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/host/recording_gate.h"
#include "platform/host/render_outputs.h"
#include "platform/host/render_progress.h"
#include "platform/host/render_summary.h"
#include "platform/host/stem_files.h"
#include "platform/host_interface.h"
#include "platform/output/opl_emulator.h"
#include "platform/output/sound_pipeline.h"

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
  // Whether the run may make more sound than a plain WAV holds (its guard is off or long enough):
  // a WAV is then written so that it becomes RF64 past 4 GiB.
  bool mayPass4GiB = false;
  SampleSink* measure =
      nullptr;        // in place of a sound file: the samples go here, nothing is written
  bool flac = false;  // --flac: a sound on standard output is FLAC
  std::string stemsDirectory{};  // --stems, beside a sound file; empty for none
};

// Where the progress bar and the summary line go, whether that is a terminal, and the progress
// channel of a --render-each parent.
struct ProgressOutput {
  std::FILE* stream;
  bool terminal;
  ProgressChannel channel = ProgressChannel();
  static ProgressOutput standardError();
  // Nowhere: a quiet run shows no bar and no summary.
  static ProgressOutput none();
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

  // The file holds only the stretch from `startSeconds` to `endSeconds` (none: to the end) of the
  // sound from where the music starts (--start, --end). The machine plays from the start as
  // always, so the stretch is the very samples a whole render has there. Before the program runs.
  void keepOnly(double startSeconds, std::optional<double> endSeconds) {
    excerptStartSeconds_ = startSeconds;
    excerptEndSeconds_ = endSeconds;
  }
  // Whether the sound has passed the excerpt's end: the file will take nothing more.
  bool excerptComplete() const {
    return sound_ && excerptEndSeconds_ && started_ && gate_.closed();
  }

  // The sound fades out over the last `seconds` before each end known ahead: --end's, and that of
  // the time guard, whose Alt-X comes at the machine clock `guardClock` (0: no guard). The file
  // then ends with the fade, in silence, at that end; a fade longer than the stretch the file
  // holds falls from the stretch's start. A list that ends before a fade begins keeps its own
  // ending. Before the program runs.
  void fadeBefore(double seconds, uint64_t guardClock) {
    fadeSeconds_ = seconds;
    guardClock_ = guardClock;
  }
  // The sound on its way to the file; none for a log alone.
  SoundPipeline* pipeline() { return sound_.get(); }

  // Makes the sound that the machine's clock has passed, in the renderer's blocks; throws
  // OutputFailure once a file cannot be written.
  void pump();

  // Makes the sound up to the machine's clock, completes the files and leaves the card.
  // `exitCode` is the run's: one that ended well puts its files in place even when no song
  // sounded. Empty when every file is whole, else the first failure as one line (what the sound
  // file holds then is said in it). Later calls do nothing and return empty.
  std::string finish(int exitCode);
  // After finish(): the summary line (when there is sound and every file is whole).
  void tellSummary();
  // The program skipped entry `name`: when it is the entry told started last, it is no song of
  // the summary.
  void entrySkipped(std::string_view name) { summary_.entrySkipped(name); }
  // A line for the user while the run goes on, after the progress bar.
  void note(const std::string& line) { progress_.note(line); }

 private:
  RenderSession(Machine& machine, ProgressOutput progress)
      : machine_(machine), progress_(progress.stream, progress.terminal, 0, progress.channel) {}

  void entryStarted(std::string_view name, uint32_t lengthTicks, EntryStart start) override;
  void entryPosition(uint32_t positionTicks) override;
  void entryPace(uint32_t microsecondsPerQuarter, uint16_t ticksPerQuarter) override;
  void runEnded() override;

  void detach();
  // A fade ends the file where it reaches silence, before the silence is made.
  void closeAtSilence();
  // The line after the run: empty for a run that measured, or logged only and played.
  std::string summary() const;

  Machine& machine_;
  RenderProgress progress_;
  RenderSummary summary_;
  std::unique_ptr<RenderOutputs> outputs_;
  RecordingGate gate_;
  double excerptStartSeconds_ = 0;
  std::optional<double> excerptEndSeconds_;
  double fadeSeconds_ = 0;
  uint64_t guardClock_ = 0;
  std::unique_ptr<SoundPipeline> sound_;  // none for a log alone
  std::unique_ptr<StemFiles> stems_;      // none without --stems
  std::string stemsDirectory_;
  bool measuring_ = false;
  bool attached_ = false;
  uint32_t lengthTicks_ = 0;
  uint32_t positionTicks_ = 0;
  bool started_ = false;  // an entry has started
  bool finished_ = false;
  std::string finishError_;
};

}  // namespace platform::host
