#pragma once
// A sound file written with libsndfile: WAV or FLAC by the file's extension (".wav", ".flac", in
// any case), mono 16-bit PCM. The bytes depend only on the samples and the rate: no dates, no tags.
// A WAV file whose sound cannot pass 4 GiB (13.5 hours at 44.1 kHz) is a plain PCM WAV, as every
// player reads it. One that may pass it is opened as RF64 that stays a WAV while it is small
// (libsndfile then writes WAVE_FORMAT_EXTENSIBLE with a JUNK chunk that becomes the RF64 sizes once
// the file passes 4 GiB), so a long render is never cut short and never gets a wrapped size. The
// header is brought up to date every HeaderRefreshSeconds of sound, so a file whose writer never
// closes it (a killed process) still reads to within those seconds. Opening checks the extension
// and creates the file, so a bad name or an unwritable path is reported before anything plays.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/output/sample_sink.h"

struct sf_private_tag;

namespace platform {

class AudioFileWriter final : public SampleSink {
 public:
  static constexpr uint32_t HeaderRefreshSeconds = 2;
  static constexpr size_t WavStreamHeaderBytes = 44;  // the header of a WAV on a pipe

  struct Opened {
    std::unique_ptr<AudioFileWriter> writer;  // null when the file cannot be written
    std::string error;                        // one line, naming the file, when it cannot
  };
  // The most samples a plain WAV file holds: its RIFF size, a 32-bit count, covers the header.
  static constexpr uint64_t WavSampleLimit = (0xFFFF'FFFFull - 36) / 2;

  // How much sound a WAV file may come to hold: a plain WAV stops at WavSampleLimit with a failure
  // that says so; one that may pass it becomes RF64 when it does.
  enum class WavSize { Plain, MayPass4GiB };

  // `sampleLimit` is the most samples the file may hold (WavSampleLimit for a plain WAV, none for
  // FLAC or RF64 unless told).
  static Opened open(const std::string& path, uint32_t rate, uint64_t sampleLimit = 0,
                     WavSize size = WavSize::Plain);
  // Writes into an open, empty file (the writer closes the descriptor); `name` is the file the
  // user knows, for its format and for messages.
  static Opened openDescriptor(int descriptor, const std::string& name, uint32_t rate,
                               WavSize size = WavSize::Plain);

  // Writes to a stream that stays open for others (standard output), named `name` in messages:
  // FLAC or WAV. A stream that can seek (a redirected file) gets the very bytes a file of that
  // name gets. A WAV on one that cannot (a pipe), which libsndfile does not write, gets a plain
  // 44-byte header whose RIFF and data sizes are 0xFFFFFFFF, as programs that write WAV to pipes
  // give it, and then the samples: readers of pipes read to the end of the stream.
  static Opened openStream(int descriptor, const std::string& name, bool flac, uint32_t rate,
                           WavSize size = WavSize::Plain);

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
  // The samples the file holds: those written before any failure.
  uint64_t samplesInFile() const { return samplesInFile_; }
  // True once a write failed; the file holds what came before.
  bool failed() const { return !error_.empty(); }
  // The first failure, as one line naming the file; empty while there is none.
  const std::string& error() const { return error_; }

 private:
  static constexpr size_t BlockSamples = 16 * 1024;

  AudioFileWriter(sf_private_tag* file, std::string path, uint32_t rate, uint64_t sampleLimit);
  static Opened openWith(const std::string& name, std::optional<int> format, uint32_t rate,
                         int descriptor, uint64_t sampleLimit, WavSize size);
  void writeBlock();

  sf_private_tag* file_;
  std::string path_;
  uint64_t headerRefreshSamples_;  // 0: never
  uint64_t sampleLimit_;           // 0: none
  uint64_t samplesWritten_ = 0;
  uint64_t samplesInFile_ = 0;
  uint64_t samplesAtHeader_ = 0;
  std::vector<int16_t> block_;
  std::string error_;
};

}  // namespace platform
