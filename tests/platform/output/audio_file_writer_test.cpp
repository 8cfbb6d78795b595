/*
 * Writes WAV and FLAC files through AudioFileWriter and reads them back with libsndfile, or as raw
 * bytes, to check samples, headers and errors. The path through the writer is open, which gives
 * either a writer or an error text, then consume for each piece, then close, whose empty string
 * means success. The tests also cover refused paths, a full disk, a size limit, the two WAV
 * layouts and a file read while it is still being written. Each test works in its own
 * ScratchFolder.
 */
#include "platform/output/audio_file_writer.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace platform {
namespace {

using test_support::ScratchFolder;

// A second of a decaying tone, then silence: something a lossy or careless writer would change.
std::vector<int16_t> testSignal() {
  std::vector<int16_t> samples(48'000, 0);
  for (size_t i = 0; i < 44'100; ++i) {
    const double t = static_cast<double>(i) / 44'100.0;
    samples[i] = static_cast<int16_t>(20'000.0 * std::exp(-3 * t) * std::sin(2 * M_PI * 440 * t));
  }
  // Both 16-bit extremes are planted in the tone, so a writer that scales or clips near full scale
  // fails the exact comparison.
  samples[1] = -32'768;
  samples[2] = 32'767;
  return samples;
}

// Returns the error of open or of close, whichever comes, and an empty string when both succeed.
// The piece must not be zero, or the loop would never advance. The last piece may be shorter:
// 48'000 samples in pieces of 1'024 end with one of 896.
std::string writeInPieces(const std::string& path, const std::vector<int16_t>& samples,
                          size_t piece) {
  AudioFileWriter::Opened opened = AudioFileWriter::open(path, 44'100);
  if (!opened.writer) return opened.error;
  for (size_t at = 0; at < samples.size(); at += piece) {
    opened.writer->consume(std::span(samples).subspan(at, std::min(piece, samples.size() - at)));
  }
  // The full-disk test comes through here too, so this count must cover the samples handed in even
  // when the disk takes none.
  EXPECT_EQ(opened.writer->samplesWritten(), samples.size());
  return opened.writer->close();
}

struct FormatCase {
  const char* name;
  int majorFormat;
};

class AudioFileFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(AudioFileFormats, HoldsExactlyTheSamplesAsMono16BitAtTheRate) {
  ScratchFolder folder;
  const std::string path = folder.path(GetParam().name);
  const std::vector<int16_t> samples = testSignal();
  ASSERT_EQ(writeInPieces(path, samples, 1024), "");

  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, GetParam().majorFormat);
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samplerate, 44'100);
  // Ten samples of spare room let a file that holds too many show up as a longer vector instead of
  // being cut to the expected length.
  std::vector<int16_t> back(samples.size() + 10);
  back.resize(
      static_cast<size_t>(sf_read_short(file, back.data(), static_cast<sf_count_t>(back.size()))));
  sf_close(file);
  EXPECT_TRUE(back == samples);
}

TEST_P(AudioFileFormats, TheSameSamplesGiveTheSameBytesInAnyPieces) {
  ScratchFolder folder;
  const std::vector<int16_t> samples = testSignal();
  const std::string first = folder.path(std::string("a-") + GetParam().name);
  const std::string second = folder.path(std::string("b-") + GetParam().name);
  ASSERT_EQ(writeInPieces(first, samples, 4096), "");
  // Pieces of 7 do not line up with those of 4'096, and they leave a single sample for the last
  // call, as 6'857 * 7 = 47'999.
  ASSERT_EQ(writeInPieces(second, samples, 7), "");
  const std::vector<uint8_t> bytes = ScratchFolder::bytes(first);
  // More than a plain WAV header's 44 bytes must be there; otherwise two empty files would pass as
  // equal.
  EXPECT_GT(bytes.size(), 44u);
  EXPECT_TRUE(bytes == ScratchFolder::bytes(second));
}

// The names in mixed case check that the extension picks the format whatever its case.
INSTANTIATE_TEST_SUITE_P(Sound, AudioFileFormats,
                         testing::Values(FormatCase{"out.wav", SF_FORMAT_WAV},
                                         FormatCase{"OUT.WAV", SF_FORMAT_WAV},
                                         FormatCase{"out.flac", SF_FORMAT_FLAC},
                                         FormatCase{"Out.Flac", SF_FORMAT_FLAC}),
                         [](const auto& format) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the dot has to go. They must also differ, which out_wav and
                           // OUT_WAV do by case.
                           std::string name = format.param.name;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

TEST(AudioFileWriter, RefusesBadNamesAndUnwritablePathsBeforeWriting) {
  ScratchFolder folder;
  std::filesystem::create_directories(folder.path("folder.wav"));
  const struct {
    std::string path;
    // False where the path exists before open is called, so that its presence afterwards proves
    // nothing.
    bool leavesNoFile;
  } cases[] = {
      {folder.path("song.mp3"), true},     {folder.path("song"), true},
      {folder.path("song.wav.txt"), true}, {folder.path("missing/song.wav"), true},
      {folder.path("folder.wav"), false},  // exists, as a folder
  };
  for (const auto& refused : cases) {
    const AudioFileWriter::Opened opened = AudioFileWriter::open(refused.path, 44'100);
    EXPECT_EQ(opened.writer, nullptr) << refused.path;
    EXPECT_NE(opened.error.find(refused.path), std::string::npos) << opened.error;
    EXPECT_EQ(opened.error.find('\n'), std::string::npos) << "one line: " << opened.error;
    if (refused.leavesNoFile) {
      EXPECT_FALSE(std::filesystem::exists(refused.path)) << refused.path;
    }
  }
}

TEST(AudioFileWriter, AFullDiskIsReportedNotPassedOver) {
  ScratchFolder folder;
  const std::string path = folder.path("full.wav");
  // Linux lets /dev/full be opened but fails each write with no space left. The link gives it a
  // name ending in .wav, which open accepts.
  std::filesystem::create_symlink("/dev/full", path);
  const std::string error = writeInPieces(path, testSignal(), 4096);
  EXPECT_NE(error.find(path), std::string::npos) << "'" << error << "'";
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

SF_INFO readInfo(const std::string& path) {
  // libsndfile wants the format field zeroed before it opens a file for reading.
  SF_INFO info{};
  if (SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info); file != nullptr) sf_close(file);
  return info;
}

TEST(AudioFileWriter, AFileAtItsSizeLimitStopsThereCompleteAndSaysSo) {
  ScratchFolder folder;
  const std::string path = folder.path("limited.wav");
  AudioFileWriter::Opened opened = AudioFileWriter::open(path, 8'000, 1'000);
  ASSERT_NE(opened.writer, nullptr) << opened.error;
  const std::vector<int16_t> samples(600, 1234);
  opened.writer->consume(samples);
  EXPECT_FALSE(opened.writer->failed());
  // Only 400 of these 600 samples fit under the limit of 1'000, so the writer must split the piece
  // rather than drop it or take it whole.
  opened.writer->consume(samples);
  EXPECT_TRUE(opened.writer->failed()) << "the limit is reached, not passed";
  EXPECT_EQ(opened.writer->samplesInFile(), 1'000u);
  // Reaching the limit is reported as an error, yet close must still leave a header that matches
  // the 1'000 samples kept.
  const std::string error = opened.writer->close();
  EXPECT_NE(error.find("size limit"), std::string::npos) << error;
  EXPECT_EQ(readInfo(path).frames, 1'000) << "a valid file of what it holds";
}

// A render that may pass 4 GiB keeps no limit and is a WAV while it is small, with room for the
// RF64 sizes; an ordinary one stays the plain 44-byte-header WAV.
TEST(AudioFileWriter, OnlyAFileThatMayPass4GiBIsWrittenToBecomeRf64) {
  struct Case {
    AudioFileWriter::WavSize size;
    const char* firstChunk;
    int majorFormat;  // as libsndfile reads it back
  };
  for (const Case& c : {Case{AudioFileWriter::WavSize::Plain, "fmt ", SF_FORMAT_WAV},
                        Case{AudioFileWriter::WavSize::MayPass4GiB, "JUNK", SF_FORMAT_WAVEX}}) {
    ScratchFolder folder;
    const std::string path = folder.path("long.wav");
    AudioFileWriter::Opened opened = AudioFileWriter::open(path, 8'000, 0, c.size);
    ASSERT_NE(opened.writer, nullptr) << opened.error;
    const std::vector<int16_t> samples = testSignal();
    opened.writer->consume(samples);
    ASSERT_EQ(opened.writer->close(), "");

    std::ifstream bytes(path, std::ios::binary);
    std::string head(16, '\0');
    bytes.read(head.data(), 16);
    EXPECT_EQ(head.substr(0, 4), "RIFF") << "small files stay WAVs";
    // Bytes 0 to 3 hold RIFF, 4 to 7 the size and 8 to 11 WAVE, so the first chunk's name starts
    // at byte 12. A JUNK chunk there is filler that readers skip, which keeps the place for the
    // 64-bit sizes.
    EXPECT_EQ(head.substr(12, 4), c.firstChunk);
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.majorFormat);
    std::vector<int16_t> back(samples.size() + 10);
    EXPECT_EQ(sf_read_short(file, back.data(), static_cast<sf_count_t>(back.size())),
              static_cast<sf_count_t>(samples.size()));
    back.resize(samples.size());
    EXPECT_EQ(back, samples);
    sf_close(file);
  }
}

TEST(AudioFileWriter, TheHeaderIsKeptUpToDateWhileTheFileGrows) {
  for (const char* name : {"growing.wav", "growing.flac"}) {
    ScratchFolder folder;
    const std::string path = folder.path(name);
    AudioFileWriter::Opened opened = AudioFileWriter::open(path, 8'000);
    ASSERT_NE(opened.writer, nullptr) << opened.error;
    const std::vector<int16_t> samples(10 * 8'000, 1234);
    opened.writer->consume(samples);
    // Read as a killed run would leave it: the writer is never closed before.
    const std::string copy = folder.path(std::string("copy-") + name);
    // The copy freezes what has reached the file so far, before close can complete the header.
    std::filesystem::copy_file(path, copy);
    // A FLAC stream tells no length until it is closed, but its frames decode as they stand.
    SF_INFO info{};
    SNDFILE* file = sf_open(copy.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << name << ": " << sf_strerror(nullptr);
    std::vector<int16_t> back(1024);
    sf_count_t read = 0;
    // The reads are counted until one returns nothing, because the header's frame count cannot be
    // relied on for the unclosed FLAC.
    for (sf_count_t got; (got = sf_read_short(file, back.data(), 1024)) > 0;) read += got;
    sf_close(file);
    // The file may lag by up to two refresh intervals: an interval of 1 second would ask for at
    // least 64'000 of the 80'000 samples. At 5 seconds or more the bound drops to zero and checks
    // nothing, so a longer interval needs a longer signal.
    EXPECT_GE(read, (10 - 2 * AudioFileWriter::HeaderRefreshSeconds) * 8'000) << name;
    EXPECT_LE(read, 10 * 8'000) << name;
    EXPECT_EQ(opened.writer->close(), "");
  }
}

}  // namespace
}  // namespace platform
