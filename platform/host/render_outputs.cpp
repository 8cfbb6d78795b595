/*
 * Opens, places and completes the sound file and the log of one run as a pair. A named file has
 * two halves: a stage, which knows the target and puts the file there, and a writer, which owns
 * the descriptor taken from that stage and fills it. open() builds both halves, place() works on
 * the stages alone, and finish() closes the writers before it discards stages that were never
 * placed. Errors of placing and of writing are kept apart and merged in failure() and finish().
 */
#include "platform/host/render_outputs.h"

#include <unistd.h>

#include "platform/host/host_options.h"
#include "platform/host/render_summary.h"

namespace platform::host {

// Any failure returns early with null outputs, and the half-built object goes out of scope with
// whatever it had opened, so a caller gets both files or neither.
RenderOutputs::Opened RenderOutputs::open(const Files& files, uint64_t origin) {
  auto outputs = std::unique_ptr<RenderOutputs>(new RenderOutputs(files.rate));
  const auto wavSize =
      files.mayPass4GiB ? AudioFileWriter::WavSize::MayPass4GiB : AudioFileWriter::WavSize::Plain;
  // soundStage_ stays null on this path, so place() and finish() have nothing to move or discard
  // for the sound.
  if (files.sound == StandardOutputName) {
    // Standard output is no file to stage: the sound goes out as it is made.
    AudioFileWriter::Opened stream = AudioFileWriter::openStream(
        STDOUT_FILENO, std::string(StandardOutputText), files.flac, files.rate, wavSize);
    if (!stream.writer) return {nullptr, stream.error};
    outputs->sound_ = std::move(stream.writer);
  } else if (!files.sound.empty()) {
    StagedOutput::Opened staged = StagedOutput::open(files.sound, "sound");
    if (!staged.output) return {nullptr, staged.error};
    outputs->soundStage_ = std::move(staged.output);
    AudioFileWriter::Opened file = AudioFileWriter::openDescriptor(
        outputs->soundStage_->takeDescriptor(), files.sound, files.rate, wavSize);
    if (!file.writer) return {nullptr, file.error};
    outputs->sound_ = std::move(file.writer);
  }
  if (!files.capture.empty()) {
    StagedOutput::Opened staged = StagedOutput::open(files.capture, "the VGM log");
    if (!staged.output) return {nullptr, staged.error};
    outputs->captureStage_ = std::move(staged.output);
    VgmWriter::Opened capture =
        VgmWriter::openDescriptor(outputs->captureStage_->takeDescriptor(), files.capture, origin);
    if (!capture.writer) return {nullptr, capture.error};
    outputs->capture_ = std::move(capture.writer);
  }
  return {std::move(outputs), {}};
}

void RenderOutputs::place() {
  if (placed_) return;
  // Set before the attempt, so a failed placing is not tried again; its error stays in
  // placeError_.
  placed_ = true;
  for (StagedOutput* stage : {soundStage_.get(), captureStage_.get()}) {
    // Once one stage fails, the next is left alone and the first error is the one kept.
    if (stage == nullptr || !placeError_.empty()) continue;
    placeError_ = stage->place();
  }
}

// Reads sound_ unchecked: call it only when there is a sound writer.
std::string RenderOutputs::soundFailure(const std::string& error) const {
  return error + " (it holds the first " + soundLength(sound_->samplesInFile(), rate_) + ")";
}

std::string RenderOutputs::failure() const {
  if (!placeError_.empty()) return placeError_;
  if (sound_ && sound_->failed()) return soundFailure(sound_->error());
  if (capture_ && capture_->failed()) return capture_->error();
  return {};
}

// Both writers are completed even if one fails. The later assignments win, so a placing error goes
// before a sound error and that before a log error, the same order as in failure().
std::string RenderOutputs::finish(uint64_t end) {
  std::string error;
  if (capture_) error = capture_->finish(end);
  if (sound_) {
    if (const std::string soundError = sound_->close(); !soundError.empty()) {
      error = soundFailure(soundError);
    }
  }
  if (!placeError_.empty()) error = placeError_;
  if (!placed_) {
    if (soundStage_) soundStage_->discard();
    if (captureStage_) captureStage_->discard();
  }
  return error;
}

// Standard output has no stage, so its name comes from the writer. With one name empty, the plain
// concatenation gives the other, or nothing when both are.
std::string RenderOutputs::targets() const {
  const std::string sound = soundStage_ ? soundStage_->target() : sound_ ? sound_->path() : "";
  const std::string capture = captureStage_ ? captureStage_->target() : "";
  if (sound.empty() || capture.empty()) return sound + capture;
  return sound + " or " + capture;
}

}  // namespace platform::host
