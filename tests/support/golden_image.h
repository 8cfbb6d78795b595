#pragma once
// Pictures compared with golden PNGs: a picture that differs is written beside its golden image as
// NAME.actual.png, to look at and, if it is right, to take as the new golden image.

#include <filesystem>
#include <string>

#include "platform/hardware/rgb_frame.h"

namespace test_support {

// A test failure unless `frame` equals `folder`/`name`.png; `folder` is relative to the source
// tree.
void ExpectMatchesGolden(const platform::RgbFrame& frame, const std::filesystem::path& folder,
                         const std::string& name);

}  // namespace test_support
