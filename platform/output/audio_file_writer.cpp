#include "platform/output/audio_file_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

namespace platform {

namespace {

std::optional<int> formatForExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".wav") return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  if (extension == ".flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  return std::nullopt;
}

}  // namespace

AudioFileWriter::Opened AudioFileWriter::open(const std::string& path, uint32_t rate) {
  const std::optional<int> format = formatForExtension(path);
  if (!format) {
    return {nullptr, "cannot write sound to " + path + ": the name must end in .wav or .flac"};
  }
  if (rate == 0 || rate > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
    return {nullptr, "cannot write sound to " + path + ": no such sample rate"};
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 1;
  info.format = *format;
  errno = 0;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    // The system's own words when it refused the file, libsndfile's otherwise.
    const std::string reason = errno != 0 ? std::strerror(errno) : sf_strerror(nullptr);
    return {nullptr, "cannot write sound to " + path + ": " + reason};
  }
  return {std::unique_ptr<AudioFileWriter>(new AudioFileWriter(file, path)), {}};
}

AudioFileWriter::AudioFileWriter(SNDFILE* file, std::string path)
    : file_(file), path_(std::move(path)) {
  block_.reserve(BlockSamples);
}

AudioFileWriter::~AudioFileWriter() {
  close();
}

void AudioFileWriter::consume(std::span<const int16_t> samples) {
  if (file_ == nullptr || !error_.empty()) return;
  samplesWritten_ += samples.size();
  // libsndfile makes a system call for every write, so pieces of a few samples are gathered first.
  while (!samples.empty()) {
    const size_t room = BlockSamples - block_.size();
    const size_t count = std::min(room, samples.size());
    block_.insert(block_.end(), samples.begin(), samples.begin() + static_cast<ptrdiff_t>(count));
    samples = samples.subspan(count);
    if (block_.size() == BlockSamples) writeBlock();
  }
}

void AudioFileWriter::writeBlock() {
  const auto count = static_cast<sf_count_t>(block_.size());
  if (error_.empty() && count > 0 && sf_write_short(file_, block_.data(), count) != count) {
    error_ = "cannot write sound to " + path_ + ": " + sf_strerror(file_);
  }
  block_.clear();
}

std::string AudioFileWriter::close() {
  if (file_ != nullptr) {
    writeBlock();
    if (sf_close(file_) != 0 && error_.empty()) {
      error_ = "cannot complete sound file " + path_;
    }
    file_ = nullptr;
  }
  return error_;
}

}  // namespace platform
