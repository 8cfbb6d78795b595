#pragma once
// Reads back what a run wrote: a file's bytes, a sound file's samples.

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace integration {

// The file's bytes; empty when it cannot be read.
std::string fileText(const std::filesystem::path& path);

// The samples of a WAV or FLAC file, all channels interleaved, read to the end (a FLAC written to
// a pipe does not know its length); `info`, when given, gets its format. Empty when libsndfile
// cannot open it.
std::vector<int16_t> soundSamples(const std::filesystem::path& path, SF_INFO* info = nullptr);

}  // namespace integration
