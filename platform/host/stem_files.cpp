/*
 * Writes one sound file per stem in step with the mixed file. consumeStems queues the raw samples;
 * gainsApplied later takes one from every queue for each gain, levels it and sends it through the
 * stem's fade and gate to Stem::consume, which hands it to the writer. takeLevelOf has to come
 * before the first samples, since both the levelling and the silence test use its factor. finish
 * closes the writers and then decides which files take their names.
 */
#include "platform/host/stem_files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "platform/host/render_each.h"

namespace platform::host {

std::string stemExtension(const std::string& soundFile, bool flac) {
  if (flac) return ".flac";
  std::string extension = std::filesystem::path(soundFile).extension().string();
  // tolower needs a value that fits unsigned char, which a negative char from a non-ASCII name
  // does not.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".flac" ? ".flac" : ".wav";
}

std::string stemFilePath(const std::string& directory, size_t stem, const std::string& extension) {
  std::string name;
  if (stem < ChannelStemCount) {
    // Channels are numbered as the panel and --mute number them.
    char channel[16];
    std::snprintf(channel, sizeof channel, "channel%02zu", stem);
    name = channel;
  } else {
    name = RhythmStems[stem - ChannelStemCount].name;
  }
  return (std::filesystem::path(directory) / (name + extension)).string();
}

StemFiles::Opened StemFiles::open(const std::string& directory, const std::string& extension,
                                  uint32_t rate, AudioFileWriter::WavSize size) {
  if (const std::string problem = prepareOutputFolder(directory); !problem.empty()) {
    return {nullptr, "--stems: " + problem};
  }
  auto files = std::unique_ptr<StemFiles>(new StemFiles());
  for (size_t index = 0; index < StemCount; ++index) {
    Stem& stem = files->stems_[index];
    const std::string path = stemFilePath(directory, index, extension);
    StagedOutput::Opened staged = StagedOutput::open(path, "a stem");
    // Returning here destroys files, whose staged outputs remove what the loop had made so far.
    if (!staged.output) return {nullptr, staged.error};
    stem.stage = std::move(staged.output);
    AudioFileWriter::Opened file =
        AudioFileWriter::openDescriptor(stem.stage->takeDescriptor(), path, rate, size);
    if (!file.writer) return {nullptr, file.error};
    stem.writer = std::move(file.writer);
    // Joins the end of the chain: what the gate lets through reaches Stem::consume. The stems live
    // inside the heap object, so handing on the unique_ptr does not move them.
    stem.gate.attach(stem);
  }
  return {std::move(files), {}};
}

StemFiles::~StemFiles() = default;

void StemFiles::takeLevelOf(double gainFactor) {
  gainFactor_ = gainFactor;
  // Stem::consume sees samples after the level, so the floor is scaled alike: a factor of 2 makes
  // it 32, and a sample of 32 still counts as silence.
  for (Stem& stem : stems_) stem.silentFloor = SilentFloor * gainFactor;
}

void StemFiles::Stem::consume(std::span<const int16_t> samples) {
  if (!sounded) {
    sounded = std::any_of(samples.begin(), samples.end(),
                          [this](int16_t s) { return std::abs(int{s}) > silentFloor; });
  }
  writer->consume(samples);
}

void StemFiles::consumeStems(const StemSamples& samples) {
  for (size_t index = 0; index < StemCount; ++index) {
    stems_[index].waiting.insert(stems_[index].waiting.end(), samples[index].begin(),
                                 samples[index].end());
  }
}

void StemFiles::gainsApplied(std::span<const double> gains) {
  constexpr double Lowest = std::numeric_limits<int16_t>::min();
  constexpr double Highest = std::numeric_limits<int16_t>::max();
  leveled_.resize(gains.size());
  for (Stem& stem : stems_) {
    // The limit's look-ahead holds the mix back; the flush at the end pushes it out with silence.
    for (size_t index = 0; index < gains.size(); ++index) {
      double sample = 0;
      if (!stem.waiting.empty()) {
        sample = stem.waiting.front() * gainFactor_;
        stem.waiting.pop_front();
      }
      // Clamped before the cast, as a double outside int16_t's range has no defined conversion:
      // 20,000 at factor 2 and gain 1 is 40,000 and becomes 32,767.
      leveled_[index] =
          static_cast<int16_t>(std::clamp(std::nearbyint(sample * gains[index]), Lowest, Highest));
    }
    stem.fade.consume(leveled_);
  }
}

void StemFiles::fadeOut(uint64_t start, uint64_t end) {
  for (Stem& stem : stems_) stem.fade.fade(start, end);
}

void StemFiles::openAt(uint64_t sample) {
  for (Stem& stem : stems_) stem.gate.openAt(sample);
}

void StemFiles::closeAt(uint64_t sample) {
  for (Stem& stem : stems_) stem.gate.closeAt(sample);
}

bool StemFiles::failed() const {
  return std::any_of(stems_.begin(), stems_.end(),
                     [](const Stem& stem) { return stem.writer->failed(); });
}

std::string StemFiles::failure() const {
  for (const Stem& stem : stems_) {
    if (stem.writer->failed()) return stem.writer->error();
  }
  return {};
}

std::string StemFiles::finish(bool keep) {
  std::string error;
  for (Stem& stem : stems_) {
    const std::string closing = stem.writer->close();
    // Every writer is closed even after a failure, and the first message is kept.
    if (error.empty()) error = closing;
  }
  for (Stem& stem : stems_) {
    // Closing comes first for all stems, so a failure there leaves every target as it was. A
    // failed place() also sets error: stems after it are discarded, those already placed stay.
    if (!keep || !stem.sounded || !error.empty()) {
      stem.stage->discard();
      continue;
    }
    if (const std::string placing = stem.stage->place(); !placing.empty()) {
      if (error.empty()) error = placing;
    } else {
      ++placed_;
    }
  }
  return error;
}

}  // namespace platform::host
