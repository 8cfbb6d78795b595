#pragma once
// The files of a headless run: the sound file of --render (WAV or FLAC) and the VGM log of
// --capture, either or both. Each is written beside its target from the moment it opens and takes
// the target's name when place() is called, as the first entry starts playing (see StagedOutput):
// a refusal, a failed start or a run that plays nothing leaves the target as it was and nothing
// beside it. A write that fails is kept, and failure() says what the file holds then.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/staged_output.h"
#include "platform/output/audio_file_writer.h"
#include "platform/output/vgm_writer.h"

namespace platform::host {

class RenderOutputs {
 public:
  struct Files {
    std::string sound;    // empty for none; StandardOutputName: to standard output
    bool flac = false;    // on standard output: FLAC, else WAV
    std::string capture;  // empty for none
    uint32_t rate = 44'100;
    // Whether the sound may pass what a plain WAV holds: it is then written so that it becomes
    // RF64 past 4 GiB.
    bool mayPass4GiB = false;
  };
  struct Opened {
    std::unique_ptr<RenderOutputs> outputs;  // null when a file cannot be written
    std::string error;                       // one line, naming the file
  };
  // The log's clocks count from the machine clock `origin`.
  static Opened open(const Files& files, uint64_t origin);

  RenderOutputs(const RenderOutputs&) = delete;
  RenderOutputs& operator=(const RenderOutputs&) = delete;

  AudioFileWriter* sound() const { return sound_.get(); }
  VgmWriter* capture() const { return capture_.get(); }

  // Puts the files in their targets' places; later calls do nothing.
  void place();
  bool placed() const { return placed_; }

  // Whether a file has failed; failure() then says how, in one line.
  bool failed() const {
    return !placeError_.empty() || (sound_ && sound_->failed()) || (capture_ && capture_->failed());
  }
  std::string failure() const;

  // Completes the files, the log at the machine clock `end`; a run that placed nothing leaves
  // every target as it was. Empty when every file is whole, else the first failure as one line.
  std::string finish(uint64_t end);

  // The targets, as a summary names them ("a.wav or a.vgm").
  std::string targets() const;

 private:
  explicit RenderOutputs(uint32_t rate) : rate_(rate) {}
  std::string soundFailure(const std::string& error) const;

  uint32_t rate_;
  std::unique_ptr<StagedOutput> soundStage_;
  std::unique_ptr<StagedOutput> captureStage_;
  std::unique_ptr<AudioFileWriter> sound_;
  std::unique_ptr<VgmWriter> capture_;
  bool placed_ = false;
  std::string placeError_;
};

}  // namespace platform::host
