#pragma once
// PNG files of display frames, written (and read back, for comparing pictures) with libpng.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/hardware/rgb_frame.h"

namespace platform {

// Writes `frame` as an 8-bit RGB PNG; on failure returns false and tells why in `error`.
bool writePng(const std::filesystem::path& path, const RgbFrame& frame,
              std::string* error = nullptr);

// Reads an 8-bit RGB PNG (as writePng writes them); nothing when the file is missing or not one.
std::optional<RgbFrame> readPng(const std::filesystem::path& path);

}  // namespace platform
