/*
 * Gathers mono 16-bit samples into blocks and writes them through libsndfile as WAV, RF64, FLAC,
 * or raw data behind a hand-made WAV header. The public openers settle the format and the
 * descriptor, then meet in openWith, which returns either a writer or an error line. After that
 * consume fills block_ and writeBlock empties it, refreshing the header now and then. The first
 * failure stays in error_ and stops all further writing. The last partial block reaches the file
 * only through close(), which the destructor also runs.
 */
#include "platform/output/audio_file_writer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>

namespace platform {

namespace {

// Only the last suffix counts, so "take.wav.flac" is FLAC. An empty result becomes a refusal in
// openWith.
std::optional<int> formatForExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".wav") return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  if (extension == ".flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  return std::nullopt;
}

// The header of a mono 16-bit PCM WAV whose length is unknown: the RIFF and data sizes are
// 0xFFFFFFFF.
std::array<uint8_t, AudioFileWriter::WavStreamHeaderBytes> wavStreamHeader(uint32_t rate) {
  std::array<uint8_t, AudioFileWriter::WavStreamHeaderBytes> header{};
  size_t at = 0;
  const auto text = [&](std::string_view word) {
    for (const char c : word) header[at++] = static_cast<uint8_t>(c);
  };
  // Lowest byte first, as RIFF wants: 44,100 (0xAC44) in four bytes is 44 AC 00 00.
  const auto number = [&](uint32_t value, int bytes) {
    for (int index = 0; index < bytes; ++index)
      header[at++] = static_cast<uint8_t>(value >> (8 * index));
  };
  constexpr uint32_t Unknown = 0xFFFF'FFFF;
  constexpr uint16_t Pcm = 1;
  constexpr uint16_t FrameBytes = 2;
  text("RIFF");
  number(Unknown, 4);
  text("WAVEfmt ");
  number(16, 4);  // the format chunk's size
  number(Pcm, 2);
  number(1, 2);  // one channel
  number(rate, 4);
  number(rate * FrameBytes, 4);
  number(FrameBytes, 2);
  number(16, 2);  // bits per sample
  text("data");
  number(Unknown, 4);
  return header;
}

}  // namespace

AudioFileWriter::Opened AudioFileWriter::open(const std::string& path, uint32_t rate,
                                              uint64_t sampleLimit, WavSize size) {
  return openWith(path, formatForExtension(path), rate, -1, sampleLimit, size);
}

AudioFileWriter::Opened AudioFileWriter::openDescriptor(int descriptor, const std::string& name,
                                                        uint32_t rate, WavSize size) {
  return openWith(name, formatForExtension(name), rate, descriptor, 0, size);
}

AudioFileWriter::Opened AudioFileWriter::openStream(int descriptor, const std::string& name,
                                                    bool flac, uint32_t rate, WavSize size) {
  // The writer closes its descriptor when done, so it gets a duplicate and the caller's stays
  // open.
  const int own = ::dup(descriptor);
  if (own < 0) return {nullptr, "cannot write sound to " + name + ": " + std::strerror(errno)};
  // Seeking by zero moves nothing; it fails on a pipe, which is how one is recognised.
  const bool seekable = ::lseek(own, 0, SEEK_CUR) >= 0;
  if (flac || seekable) {
    return openWith(name,
                    flac ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16 : SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                    rate, own, 0, size);
  }
  const std::array<uint8_t, WavStreamHeaderBytes> header = wavStreamHeader(rate);
  if (::write(own, header.data(), header.size()) != static_cast<ssize_t>(header.size())) {
    // Copied before close(), which may change errno.
    const std::string reason = std::strerror(errno);
    ::close(own);
    return {nullptr, "cannot write sound to " + name + ": " + reason};
  }
  // Raw format keeps libsndfile from adding a header after the 44 bytes already sent. openWith
  // then doesn't see a WAV either, so neither the 4 GiB limit nor RF64 applies.
  Opened opened =
      openWith(name, SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, rate, own, 0, size);
  // A pipe's header is never brought up to date.
  if (opened.writer) opened.writer->headerRefreshSamples_ = 0;
  return opened;
}

AudioFileWriter::Opened AudioFileWriter::openWith(const std::string& name,
                                                  std::optional<int> format, uint32_t rate,
                                                  int descriptor, uint64_t sampleLimit,
                                                  WavSize size) {
  // Taken before the format may change to RF64, whose type bits differ from WAV's.
  const bool wav = format && (*format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
  const bool growsToRf64 = wav && size == WavSize::MayPass4GiB;
  if (growsToRf64) format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
  // Refusals close a descriptor passed in, so openers never clean up after openWith; -1 means the
  // file is opened by name.
  const auto refuse = [&](const std::string& reason) {
    if (descriptor >= 0) ::close(descriptor);
    return Opened{nullptr, "cannot write sound to " + name + ": " + reason};
  };
  if (!format) return refuse("the name must end in .wav or .flac");
  if (rate == 0 || rate > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
    return refuse("no such sample rate");
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 1;
  info.format = *format;
  // Cleared so that an error left by an earlier call isn't reported as this one's.
  errno = 0;
  SNDFILE* file = descriptor >= 0 ? sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE)
                                  : sf_open(name.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    // The system's own words when it refused the file, libsndfile's otherwise.
    return refuse(errno != 0 ? std::strerror(errno) : sf_strerror(nullptr));
  }
  // The downgrade has to be chosen before any sample is written. A limit the caller gave stands;
  // FLAC, RF64 and raw keep 0, no limit.
  if (growsToRf64) {
    // A WAV while it is small, RF64 once it passes 4 GiB.
    sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  } else if (sampleLimit == 0 && wav) {
    sampleLimit = WavSampleLimit;
  }
  return {std::unique_ptr<AudioFileWriter>(new AudioFileWriter(file, name, rate, sampleLimit)), {}};
}

AudioFileWriter::AudioFileWriter(SNDFILE* file, std::string path, uint32_t rate,
                                 uint64_t sampleLimit)
    : file_(file),
      path_(std::move(path)),
      headerRefreshSamples_(uint64_t{rate} * HeaderRefreshSeconds),
      sampleLimit_(sampleLimit) {
  block_.reserve(BlockSamples);
}

// A failure met here has nobody to report to; call close() first to learn of it.
AudioFileWriter::~AudioFileWriter() {
  close();
}

void AudioFileWriter::consume(std::span<const int16_t> samples) {
  if (file_ == nullptr || !error_.empty()) return;
  // With a limit of 100 and 90 taken, a piece of 30 gives its first 10 to the inner call, which
  // fits exactly and so doesn't recurse again; the other 20 are dropped. Filling the file exactly
  // is no error.
  if (sampleLimit_ != 0 && samplesWritten_ + samples.size() > sampleLimit_) {
    const auto room = static_cast<size_t>(sampleLimit_ - samplesWritten_);
    consume(samples.first(room));
    // Must come before error_ is set, since writeBlock discards the block once there is an error.
    // A disk failure here keeps its own message.
    writeBlock();
    if (error_.empty()) {
      error_ =
          "cannot write sound to " + path_ + ": it reached the size limit of its format" +
          (sampleLimit_ == WavSampleLimit ? " (4 GiB for a WAV file; a .flac file has none)" : "");
    }
    return;
  }
  samplesWritten_ += samples.size();
  // libsndfile makes a system call for every write, so pieces of a few samples are gathered first.
  while (!samples.empty()) {
    // Never zero, because a full block is written and cleared at once. With 16,000 samples
    // waiting, a piece of 1,000 adds 384, writes, and leaves 616.
    const size_t room = BlockSamples - block_.size();
    const size_t count = std::min(room, samples.size());
    block_.insert(block_.end(), samples.begin(), samples.begin() + static_cast<ptrdiff_t>(count));
    samples = samples.subspan(count);
    if (block_.size() == BlockSamples) writeBlock();
  }
}

void AudioFileWriter::writeBlock() {
  const auto count = static_cast<sf_count_t>(block_.size());
  if (error_.empty() && count > 0) {
    errno = 0;
    const sf_count_t written = sf_write_short(file_, block_.data(), count);
    // A short write still counts the samples that got through.
    if (written > 0) samplesInFile_ += static_cast<uint64_t>(written);
    if (written != count) {
      const std::string reason = errno != 0 ? std::strerror(errno) : sf_strerror(file_);
      error_ = "cannot write sound to " + path_ + ": " + reason;
    } else if (headerRefreshSamples_ != 0 &&
               samplesInFile_ - samplesAtHeader_ >= headerRefreshSamples_) {
      // Checked once a block, so at 44.1 kHz the 88,200-sample interval is reached at the sixth
      // block, 98,304 samples.
      sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
      samplesAtHeader_ = samplesInFile_;
    }
  }
  // Emptied even after a failure, so the block never outgrows its reserve.
  block_.clear();
}

std::string AudioFileWriter::close() {
  if (file_ != nullptr) {
    writeBlock();
    if (sf_close(file_) != 0 && error_.empty()) {
      error_ = "cannot complete sound file " + path_;
    }
    // Makes a second close(), such as the destructor's, return the same result without touching
    // the handle.
    file_ = nullptr;
  }
  return error_;
}

}  // namespace platform
