/*
 * Checks framesPerPull at rates from 8 to 192 kHz: the result must be a power of two that lies at
 * least as near to 10 ms as its double and, above 64 frames, its half.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/host/window/sound_device.h"

namespace platform::host {
namespace {

TEST(WindowSoundDevice, PullsLastThePowerOfTwoNearestTenMilliseconds) {
  for (const uint32_t rate :
       {8'000u, 11'025u, 22'050u, 44'100u, 48'000u, 49'716u, 96'000u, 192'000u}) {
    const int frames = framesPerPull(rate);
    EXPECT_EQ(frames & (frames - 1), 0) << rate << ": a power of two";
    // Frames times a hundred against the rate: 10 ms lasts rate / 100 frames.
    const auto distance = [rate](int f) { return std::abs(f * 100 - static_cast<int>(rate)); };
    EXPECT_LE(distance(frames), distance(frames * 2)) << rate;
    if (frames > 64) {
      EXPECT_LE(distance(frames), distance(frames / 2)) << rate;
    }
  }
  EXPECT_EQ(framesPerPull(8'000), 64);
  EXPECT_EQ(framesPerPull(22'050), 256);
  // 10 ms is 441 frames here: 512 misses by 71, 256 by 185.
  EXPECT_EQ(framesPerPull(44'100), 512);
}

}  // namespace
}  // namespace platform::host
