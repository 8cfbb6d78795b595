/*
 * Connects a machine to the outputs of one run and steers what part of the sound they take. Sound
 * goes from the card's listener, the renderer, through the pipeline and gate_ to a file or a
 * measuring sink, while the log listens to the card directly. The machine's progress calls set the
 * gate's opening and closing samples, the titles and the bar; pump() renders up to the clock and
 * turns write errors into exceptions. finish() renders the rest and detaches before it completes
 * the files, and tellSummary() prints only after that.
 */
#include "platform/host/render_session.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "platform/hardware/adlib_card.h"
#include "platform/machine.h"

namespace platform::host {

ProgressOutput ProgressOutput::standardError() {
  return {stderr, isatty(fileno(stderr)) != 0, ProgressChannel::fromEnvironment()};
}

// The stream is opened on the first call and shared by later ones; the channel stays the default
// one.
ProgressOutput ProgressOutput::none() {
  static std::FILE* const nowhere = std::fopen("/dev/null", "w");
  return {nowhere, false};
}

RenderSession::Opened RenderSession::open(Machine& machine, const RenderSettings& settings,
                                          ProgressOutput progress) {
  auto session = std::unique_ptr<RenderSession>(new RenderSession(machine, progress));
  const uint64_t origin = machine.clock().now();
  const bool measuring = settings.measure != nullptr;
  // Stems go with a sound file, so a measuring pass or a run with a log alone ignores the
  // directory.
  const bool stems = !settings.stemsDirectory.empty() && !settings.soundFile.empty() && !measuring;
  StemChips* stemChips = nullptr;
  if (stems) {
    StemFiles::Opened files = StemFiles::open(
        settings.stemsDirectory, stemExtension(settings.soundFile, settings.flac), settings.rate,
        settings.mayPass4GiB ? AudioFileWriter::WavSize::MayPass4GiB
                             : AudioFileWriter::WavSize::Plain);
    if (!files.files) return {nullptr, files.error};
    session->stems_ = std::move(files.files);
    session->stemsDirectory_ = settings.stemsDirectory;
  }
  if (!settings.soundFile.empty() || measuring) {
    std::unique_ptr<OplEmulator> chip;
    if (stems) {
      std::unique_ptr<StemChips> split =
          StemChips::make(settings.opl, settings.rate, *session->stems_);
      if (!split) {
        return {nullptr, "--stems: the " + settings.opl +
                             " OPL emulator cannot make a chip per voice beside the mix's"};
      }
      // Kept as a plain pointer because `chip` takes over the ownership as an OplEmulator; the
      // machine needs the StemChips itself as its voice observer below.
      stemChips = split.get();
      chip = std::move(split);
    } else {
      chip = makeOplEmulator(settings.opl, settings.rate);
    }
    if (!chip) return {nullptr, "no OPL emulator called " + settings.opl};
    // The pipeline gets the gate before the gate has a target; the target is attached below, once
    // the outputs are open.
    session->sound_ = std::make_unique<SoundPipeline>(std::move(chip), settings.gainDecibels,
                                                      session->gate_, origin);
    if (stems) {
      session->stems_->takeLevelOf(session->sound_->gainFactor());
      session->sound_->observeGains(session->stems_.get());
      session->sound_->followFades(session->stems_.get());
    }
  }
  RenderOutputs::Opened files =
      RenderOutputs::open({measuring ? "" : settings.soundFile, settings.flac, settings.captureFile,
                           settings.rate, settings.mayPass4GiB},
                          origin);
  if (!files.outputs) return {nullptr, files.error};
  session->outputs_ = std::move(files.outputs);
  session->measuring_ = measuring;
  if (session->sound_) {
    session->gate_.attach(measuring ? *settings.measure : *session->outputs_->sound());
  }

  if (AdlibCard* card = machine.adlibCard()) {
    if (session->sound_) card->addListener(&session->sound_->renderer());
    if (VgmWriter* capture = session->outputs_->capture()) card->addListener(capture);
  }
  machine.setProgressMonitor(session.get());
  machine.setVoiceChannelObserver(stemChips);
  // Set last: detach() uses outputs_, which is still null on the early returns above, and the
  // destructor then skips it.
  session->attached_ = true;
  return {std::move(session), {}};
}

RenderSession::~RenderSession() {
  detach();
}

void RenderSession::entryStarted(std::string_view name, uint32_t lengthTicks, EntryStart start) {
  // Just the first entry places the gate; later entries run on in the same file. At 44,100 samples
  // a second, music from sample 4,410 and an excerpt from 10 to 20 seconds open the gate at
  // 445,410 and close it at 886,410.
  if (!started_ && sound_) {
    // The start-up's silence stays out of the file.
    const uint64_t music = sound_->renderer().timing().sampleAt(machine_.clock().now());
    const double rate = sound_->renderer().timing().rate();
    const uint64_t opening =
        music + static_cast<uint64_t>(std::llround(excerptStartSeconds_ * rate));
    gate_.openAt(opening);
    if (stems_) stems_->openAt(opening);
    std::optional<uint64_t> excerptEnd;
    if (excerptEndSeconds_) {
      excerptEnd = music + static_cast<uint64_t>(std::llround(*excerptEndSeconds_ * rate));
      gate_.closeAt(*excerptEnd);
      if (stems_) stems_->closeAt(*excerptEnd);
    }
    if (fadeSeconds_ > 0) {
      const auto length = static_cast<uint64_t>(std::llround(fadeSeconds_ * rate));
      // A 5 second fade to 886,410 starts at 665,910. One of 15 seconds would start at 224,910,
      // before the opening, so it starts at 445,410 instead. The inner min keeps the subtraction
      // from wrapping when the fade is longer than all that precedes its end.
      const auto fadeTo = [&](uint64_t end) {
        sound_->fadeOut(std::max(opening, end - std::min(end, length)), end);
      };
      if (excerptEnd) fadeTo(*excerptEnd);
      if (guardClock_ != 0) fadeTo(sound_->renderer().timing().sampleAt(guardClock_));
    }
  }
  started_ = true;
  summary_.entryStarted(name, start);
  lengthTicks_ = lengthTicks;
  positionTicks_ = 0;
  if (VgmWriter* capture = outputs_->capture()) capture->addTitle(std::string(name));
  if (sound_) progress_.entryStarted(name, lengthTicks, machine_.clock().now());
}

void RenderSession::entryPosition(uint32_t positionTicks) {
  positionTicks_ = positionTicks;
  // Tick 0 does not count, so a run that fails before the song moves leaves the targets alone.
  // Later calls cost nothing, as place() acts once.
  if (positionTicks > 0) outputs_->place();  // the song has sounded
  if (sound_) progress_.entryPosition(positionTicks, machine_.clock().now());
}

void RenderSession::entryPace(uint32_t microsecondsPerQuarter, uint16_t ticksPerQuarter) {
  if (sound_) progress_.entryPace(microsecondsPerQuarter, ticksPerQuarter);
}

void RenderSession::runEnded() {
  // A song cut short fades out in the shut-down: the fade stays in the file. A run whose last
  // song played to its end ends with it.
  if (sound_ && (!started_ || positionTicks_ >= lengthTicks_)) {
    const uint64_t closing = sound_->renderer().timing().sampleAt(machine_.clock().now());
    gate_.closeAt(closing);
    if (stems_) stems_->closeAt(closing);
  }
}

// The closing sample is set before the renderer catches up, so that the new block already obeys
// it. Failures are looked at afterwards, so that a write that failed in this very call ends the
// run now.
void RenderSession::pump() {
  if (!attached_) return;
  closeAtSilence();
  if (sound_) sound_->renderer().keepUpWith(machine_.clock().now());
  if (outputs_->failed()) throw OutputFailure(outputs_->failure());
  if (stems_ && stems_->failed()) throw OutputFailure(stems_->failure());
}

// The clock is read once, so sound and log end at the same moment. The rest of the sound is made
// while the session is still attached. Placing must come before outputs_->finish(), which discards
// stages not placed by then; the stems come last, as they are kept only if the main files are
// placed and whole.
std::string RenderSession::finish(int exitCode) {
  if (!attached_) return {};
  const uint64_t end = machine_.clock().now();
  closeAtSilence();
  if (sound_) sound_->finishAt(end);
  detach();
  if (exitCode == 0 && started_) outputs_->place();
  finishError_ = outputs_->finish(end);
  if (stems_) {
    const std::string stemsError = stems_->finish(outputs_->placed() && finishError_.empty());
    if (finishError_.empty()) finishError_ = stemsError;
  }
  finished_ = true;
  // Ends an open bar line without a summary, so that the program's own messages start on a fresh
  // line.
  progress_.finish("");
  return finishError_;
}

void RenderSession::tellSummary() {
  if (!finished_ || !finishError_.empty()) return;
  // Cleared so that a second call prints nothing.
  finished_ = false;
  progress_.finish(summary());
}

// Having placed nothing is told even for a log alone; a log that was placed gets no line.
std::string RenderSession::summary() const {
  if (measuring_) return {};
  if (!outputs_->placed()) return RenderSummary::nothingWritten(outputs_->targets());
  if (AudioFileWriter* sound = outputs_->sound()) {
    const VgmWriter* capture = outputs_->capture();
    std::string line = summary_.line(gate_.passed(), sound_->renderer().timing().rate(),
                                     sound->path(), capture ? capture->path() : "");
    if (stems_)
      line += ", " + std::to_string(stems_->placedCount()) + " stems to " + stemsDirectory_;
    return line;
  }
  return {};
}

// The stems close at the same sample as the mix, so that they stay aligned with it.
void RenderSession::closeAtSilence() {
  if (!sound_) return;
  gate_.closeAt(sound_->silentFrom());
  if (stems_) stems_->closeAt(sound_->silentFrom());
}

// Runs from finish() and again from the destructor, where attached_ makes it do nothing. The card
// and the machine hold plain pointers into this session, so they must drop them before its members
// are destroyed.
void RenderSession::detach() {
  if (!attached_) return;
  if (AdlibCard* card = machine_.adlibCard()) {
    if (sound_) card->removeListener(&sound_->renderer());
    if (VgmWriter* capture = outputs_->capture()) card->removeListener(capture);
  }
  machine_.setProgressMonitor(nullptr);
  machine_.setVoiceChannelObserver(nullptr);
  attached_ = false;
}

}  // namespace platform::host
