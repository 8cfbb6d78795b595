/*
 * Passes a frame only on an exact match of size and pixels, with no tolerance.
 */
#include "tests/support/golden_image.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/output/png_writer.h"

namespace test_support {

void ExpectMatchesGolden(const platform::RgbFrame& frame, const std::filesystem::path& folder,
                         const std::string& name) {
  const std::filesystem::path base = std::filesystem::path(PLOVEN_SOURCE_DIR) / folder;
  const std::filesystem::path golden = base / (name + ".png");
  const std::optional<platform::RgbFrame> expected = platform::readPng(golden);
  const std::filesystem::path actual = base / (name + ".actual.png");
  // No golden picture counts as a difference; sizes matter because 2 x 8 and 4 x 4 frames hold
  // equally many bytes.
  if (expected && expected->width == frame.width && expected->height == frame.height &&
      expected->rgb == frame.rgb) {
    // Clears the picture an earlier failure left; a missing file is no error.
    std::filesystem::remove(actual);
    return;
  }
  ASSERT_TRUE(platform::writePng(actual, frame)) << actual;
  ADD_FAILURE() << name << " differs from " << golden << "; the picture is in " << actual;
}

}  // namespace test_support
