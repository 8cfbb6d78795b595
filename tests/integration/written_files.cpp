/*
 * Loads whole files into memory, raw bytes through a stream and sound through libsndfile, which
 * converts samples to 16 bits.
 */
#include "tests/integration/written_files.h"

#include <fstream>
#include <iterator>

namespace integration {

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<int16_t> soundSamples(const std::filesystem::path& path, SF_INFO* info) {
  SF_INFO format{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &format);
  // Set before the null check, so a failed open overwrites the caller's info too.
  if (info != nullptr) *info = format;
  if (file == nullptr) return {};
  std::vector<int16_t> samples;
  int16_t block[4096];
  // Counts samples, not frames; libsndfile wants a multiple of the channel count, which 4096 is
  // for mono and stereo.
  for (sf_count_t count; (count = sf_read_short(file, block, std::size(block))) > 0;) {
    samples.insert(samples.end(), block, block + count);
  }
  sf_close(file);
  return samples;
}

}  // namespace integration
