#include "platform/host/render_session.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/machine.h"

namespace platform::host {

ProgressOutput ProgressOutput::standardError() {
  return {stderr, isatty(fileno(stderr)) != 0};
}

RenderSession::Opened RenderSession::open(Machine& machine, const RenderSettings& settings,
                                          ProgressOutput progress) {
  auto session = std::unique_ptr<RenderSession>(new RenderSession(machine, progress));
  const uint64_t origin = machine.clock().now();
  if (!settings.soundFile.empty()) {
    std::unique_ptr<OplEmulator> chip = makeOplEmulator(settings.opl, settings.rate);
    if (!chip) return {nullptr, "no OPL emulator called " + settings.opl};
    AudioFileWriter::Opened file = AudioFileWriter::open(settings.soundFile, settings.rate);
    if (!file.writer) return {nullptr, file.error};
    session->soundFile_ = std::move(file.writer);
    session->gate_.attach(*session->soundFile_);
    session->renderer_ = std::make_unique<SoundRenderer>(std::move(chip), session->gate_, origin);
  }
  if (!settings.captureFile.empty()) {
    VgmWriter::Opened capture = VgmWriter::open(settings.captureFile, origin);
    if (!capture.writer) {
      // Leave nothing behind of a run that never started.
      if (session->soundFile_) {
        session->soundFile_->close();
        std::error_code ignored;
        std::filesystem::remove(settings.soundFile, ignored);
      }
      return {nullptr, capture.error};
    }
    session->capture_ = std::move(capture.writer);
  }

  if (AdlibCard* card = machine.adlibCard()) {
    if (session->renderer_) card->addListener(session->renderer_.get());
    if (session->capture_) card->addListener(session->capture_.get());
  }
  if (session->renderer_) machine.setProgressMonitor(session.get());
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

void RenderSession::entryStarted(std::string_view name, uint32_t lengthTicks) {
  // The start-up's silence stays out of the file.
  if (!gate_.everOpened() && renderer_)
    gate_.openAt(renderer_->timing().sampleAt(machine_.clock().now()));
  progress_.entryStarted(name, lengthTicks);
}

void RenderSession::entryPosition(uint32_t positionTicks) {
  progress_.entryPosition(positionTicks);
}

void RenderSession::runEnded() {
  if (renderer_) gate_.closeAt(renderer_->timing().sampleAt(machine_.clock().now()));
}

void RenderSession::pump() {
  if (!attached_ || !renderer_) return;
  renderer_->keepUpWith(machine_.clock().now());
}

std::string RenderSession::finish() {
  if (!attached_) return {};
  std::string error;
  const uint64_t end = machine_.clock().now();
  if (renderer_) renderer_->renderUpTo(end);
  if (capture_) error = capture_->finish(end);
  detach();
  if (soundFile_) {
    std::string soundError = soundFile_->close();
    if (error.empty()) error = std::move(soundError);
    progress_.finish(summary());
  }
  return error;
}

void RenderSession::detach() {
  if (!attached_) return;
  if (AdlibCard* card = machine_.adlibCard()) {
    if (renderer_) card->removeListener(renderer_.get());
    if (capture_) card->removeListener(capture_.get());
  }
  if (renderer_) machine_.setProgressMonitor(nullptr);
  attached_ = false;
}

std::string RenderSession::summary() const {
  const uint64_t samples = gate_.passed();
  const uint32_t rate = renderer_->timing().rate();
  const uint64_t milliseconds = samples * 1000 / rate;
  const int entries = progress_.entriesStarted();
  char length[48];
  std::snprintf(length, sizeof length, "%llu:%02llu.%03llu",
                static_cast<unsigned long long>(milliseconds / 60'000),
                static_cast<unsigned long long>(milliseconds / 1000 % 60),
                static_cast<unsigned long long>(milliseconds % 1000));
  std::string line = "ploven: " + std::to_string(entries) +
                     (entries == 1 ? " entry, " : " entries, ") + length + " of sound written to " +
                     soundFile_->path();
  if (capture_) line += ", register log to " + capture_->path();
  return line;
}

}  // namespace platform::host
