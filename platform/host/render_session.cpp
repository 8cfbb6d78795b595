#include "platform/host/render_session.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/hardware/adlib_card.h"
#include "platform/machine.h"

namespace platform::host {

ProgressOutput ProgressOutput::standardError() {
  return {stderr, isatty(fileno(stderr)) != 0};
}

RenderSession::Opened RenderSession::open(Machine& machine, const RenderSettings& settings,
                                          ProgressOutput progress) {
  auto session = std::unique_ptr<RenderSession>(new RenderSession(machine, progress));
  const uint64_t origin = machine.clock().now();
  SampleSink* sound = settings.measure;
  if (!settings.soundFile.empty() || settings.measure != nullptr) {
    std::unique_ptr<OplEmulator> chip = makeOplEmulator(settings.opl, settings.rate);
    if (!chip) return {nullptr, "no OPL emulator called " + settings.opl};
    if (sound == nullptr) {
      StagedOutput::Opened staged = StagedOutput::open(settings.soundFile, "sound");
      if (!staged.output) return {nullptr, staged.error};
      session->soundStage_ = std::move(staged.output);
      AudioFileWriter::Opened file = AudioFileWriter::openDescriptor(
          session->soundStage_->takeDescriptor(), settings.soundFile, settings.rate,
          settings.mayPass4GiB ? AudioFileWriter::WavSize::MayPass4GiB
                               : AudioFileWriter::WavSize::Plain);
      if (!file.writer) return {nullptr, file.error};
      session->soundFile_ = std::move(file.writer);
      sound = session->soundFile_.get();
    }
    session->measuring_ = settings.measure != nullptr;
    session->gain_ =
        std::make_unique<GainStage>(*sound, settings.gainDecibels, settings.limitPeaks);
    session->gate_.attach(*session->gain_);
    session->renderer_ = std::make_unique<SoundRenderer>(std::move(chip), session->gate_, origin);
  }
  if (!settings.captureFile.empty()) {
    StagedOutput::Opened staged = StagedOutput::open(settings.captureFile, "the VGM log");
    if (!staged.output) return {nullptr, staged.error};
    session->captureStage_ = std::move(staged.output);
    VgmWriter::Opened capture = VgmWriter::openDescriptor(session->captureStage_->takeDescriptor(),
                                                          settings.captureFile, origin);
    if (!capture.writer) return {nullptr, capture.error};
    session->capture_ = std::move(capture.writer);
  }

  if (AdlibCard* card = machine.adlibCard()) {
    if (session->renderer_) card->addListener(session->renderer_.get());
    if (session->capture_) card->addListener(session->capture_.get());
  }
  machine.setProgressMonitor(session.get());
  session->attached_ = true;
  return {std::move(session), {}};
}

RenderSession::~RenderSession() {
  detach();
}

void RenderSession::RecordingGate::consume(std::span<const int16_t> samples) {
  const uint64_t first = seen_;
  seen_ += samples.size();
  const uint64_t from = std::max(first, opening_);
  const uint64_t to = std::min(seen_, closing_);
  if (from >= to) return;
  passed_ += to - from;
  file_->consume(
      samples.subspan(static_cast<size_t>(from - first), static_cast<size_t>(to - from)));
}

void RenderSession::placeOutputs() {
  placed_ = true;
  for (StagedOutput* stage : {soundStage_.get(), captureStage_.get()}) {
    if (stage == nullptr || !placeError_.empty()) continue;
    placeError_ = stage->place();
  }
}

void RenderSession::entryStarted(std::string_view name, uint32_t lengthTicks, EntryStart start) {
  if (!placed_) {
    // The start-up's silence stays out of the file.
    if (renderer_) gate_.openAt(renderer_->timing().sampleAt(machine_.clock().now()));
    placeOutputs();
  }
  const std::string song(name);
  songs_.insert(song);
  if (start == EntryStart::Loop) {
    ++loops_;
  } else {
    ++entries_;
  }
  lengthTicks_ = lengthTicks;
  positionTicks_ = 0;
  if (capture_) capture_->addTitle(song);
  if (renderer_) progress_.entryStarted(name, lengthTicks, machine_.clock().now());
}

void RenderSession::entryPosition(uint32_t positionTicks) {
  positionTicks_ = positionTicks;
  if (renderer_) progress_.entryPosition(positionTicks, machine_.clock().now());
}

void RenderSession::runEnded() {
  // A song cut short fades out in the shut-down: the fade stays in the file. A run whose last
  // song played to its end ends with it.
  if (renderer_ && (!placed_ || positionTicks_ >= lengthTicks_))
    gate_.closeAt(renderer_->timing().sampleAt(machine_.clock().now()));
}

std::string RenderSession::failure() const {
  if (!placeError_.empty()) return placeError_;
  if (soundFile_ && soundFile_->failed()) {
    return soundFile_->error() + " (it holds the first " +
           soundLength(soundFile_->samplesInFile()) + ")";
  }
  if (capture_ && capture_->failed()) return capture_->error();
  return {};
}

void RenderSession::pump() {
  if (!attached_) return;
  if (renderer_) renderer_->keepUpWith(machine_.clock().now());
  if (failed()) throw OutputFailure(failure());
}

std::string RenderSession::finish() {
  if (!attached_) return {};
  std::string error;
  const uint64_t end = machine_.clock().now();
  if (renderer_) renderer_->renderUpTo(end);
  if (gain_) gain_->flush();
  if (capture_) error = capture_->finish(end);
  detach();
  if (soundFile_) {
    std::string soundError = soundFile_->close();
    if (!soundError.empty()) {
      error = soundError + " (it holds the first " + soundLength(soundFile_->samplesInFile()) + ")";
    }
  }
  if (!placeError_.empty()) error = placeError_;
  if (!placed_) {
    // A run that played nothing leaves everything as it was.
    if (soundStage_) soundStage_->discard();
    if (captureStage_) captureStage_->discard();
  }
  if (!error.empty()) {
    progress_.finish("");
  } else if (!measuring_ && (soundFile_ || !placed_)) {
    progress_.finish(summary());
  } else {
    progress_.finish("");
  }
  return error;
}

void RenderSession::detach() {
  if (!attached_) return;
  if (AdlibCard* card = machine_.adlibCard()) {
    if (renderer_) card->removeListener(renderer_.get());
    if (capture_) card->removeListener(capture_.get());
  }
  machine_.setProgressMonitor(nullptr);
  attached_ = false;
}

std::string RenderSession::soundLength(uint64_t samples) const {
  const uint32_t rate = renderer_->timing().rate();
  const uint64_t milliseconds = samples * 1000 / rate;
  const uint64_t hours = milliseconds / 3'600'000;
  char length[64];
  if (hours > 0) {
    std::snprintf(length, sizeof length, "%llu:%02llu:%02llu.%03llu",
                  static_cast<unsigned long long>(hours),
                  static_cast<unsigned long long>(milliseconds / 60'000 % 60),
                  static_cast<unsigned long long>(milliseconds / 1000 % 60),
                  static_cast<unsigned long long>(milliseconds % 1000));
  } else {
    std::snprintf(length, sizeof length, "%llu:%02llu.%03llu",
                  static_cast<unsigned long long>(milliseconds / 60'000),
                  static_cast<unsigned long long>(milliseconds / 1000 % 60),
                  static_cast<unsigned long long>(milliseconds % 1000));
  }
  return std::string(length) + " of sound";
}

std::string RenderSession::summary() const {
  const std::string targets =
      soundStage_ ? soundStage_->target() + (captureStage_ ? " or " + captureStage_->target() : "")
                  : captureStage_->target();
  if (!placed_)
    return "ploven: nothing was written (no song played), " + targets + " left as it was";
  const auto count = [](int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  const int songs = static_cast<int>(songs_.size());
  std::string line = "ploven: " + count(songs, "song", "songs");
  if (entries_ > songs) line += " in " + count(entries_, "entry", "entries");
  if (loops_ > 0) line += " with " + count(loops_, "loop", "loops");
  line += ", " + soundLength(gate_.passed()) + " written to " + soundFile_->path();
  if (capture_) line += ", register log to " + capture_->path();
  if (const uint64_t clipped = gain_->clippedSamples(); clipped > 0) {
    line += " (" + std::to_string(clipped) + " samples clipped: a lower --gain keeps them)";
  }
  return line;
}

}  // namespace platform::host
