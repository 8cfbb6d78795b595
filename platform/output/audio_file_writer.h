#pragma once
// A sound file written with libsndfile: WAV or FLAC by the file's extension (".wav", ".flac", in
// any case), mono 16-bit PCM. The bytes depend only on the samples and the rate: no dates, no tags.
// Opening checks the extension and creates the file, so a bad name or an unwritable path is
// reported before anything plays.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/output/sound_renderer.h"

struct sf_private_tag;

namespace platform {

class AudioFileWriter final : public SampleSink {
 public:
  struct Opened {
    std::unique_ptr<AudioFileWriter> writer;  // null when the file cannot be written
    std::string error;                        // one line, naming the file, when it cannot
  };
  static Opened open(const std::string& path, uint32_t rate);

  AudioFileWriter(const AudioFileWriter&) = delete;
  AudioFileWriter& operator=(const AudioFileWriter&) = delete;
  ~AudioFileWriter() override;

  // Samples arrive in pieces of any size, down to a few at a time; they reach the file in blocks.
  void consume(std::span<const int16_t> samples) override;

  // Completes the file. Empty when every sample reached it, else what went wrong (for example a
  // full disk); the first failure is kept and later samples are dropped.
  std::string close();

  const std::string& path() const { return path_; }
  // Every sample handed over so far, written or still waiting for its block.
  uint64_t samplesWritten() const { return samplesWritten_; }

 private:
  static constexpr size_t BlockSamples = 16 * 1024;

  AudioFileWriter(sf_private_tag* file, std::string path);
  void writeBlock();

  sf_private_tag* file_;
  std::string path_;
  uint64_t samplesWritten_ = 0;
  std::vector<int16_t> block_;
  std::string error_;
};

}  // namespace platform
