#include <gtest/gtest.h>

#include "platform/host/window/sound_device.h"

namespace platform::host {
namespace {

TEST(WindowSoundDevice, PullsLastAtMostTenMillisecondsSoTwoStayWithinTwenty) {
  for (const uint32_t rate :
       {8'000u, 11'025u, 22'050u, 44'100u, 48'000u, 49'716u, 96'000u, 192'000u}) {
    const int frames = framesPerPull(rate);
    EXPECT_EQ(frames & (frames - 1), 0) << rate << ": a power of two";
    EXPECT_LE(frames * 100, static_cast<int>(rate)) << rate;
    EXPECT_GT(frames * 2 * 100, static_cast<int>(rate)) << rate << ": the largest that fits";
  }
  EXPECT_EQ(framesPerPull(44'100), 256);
}

}  // namespace
}  // namespace platform::host
