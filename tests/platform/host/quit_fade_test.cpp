// Alt-X with a fade: held back from the program while the sound fades out from the moment it came,
// and let through once the sound is silent, or at once when asked again.
#include "platform/host/quit_fade.h"

#include <gtest/gtest.h>

#include "platform/machine_clock.h"
#include "platform/output/sample_queue.h"

namespace platform::host {
namespace {

constexpr uint32_t Rate = 44'100;
constexpr uint64_t Origin = 5'000;  // the stream's first clock

struct Sounded {
  SampleQueue queue;
  SoundPipeline pipeline{makeOplEmulator("nuked", Rate), 0, queue, Origin};
  const SampleClock& timing() const { return pipeline.renderer().timing(); }
};

TEST(QuitFade, WithoutAFadeAltXGoesAtOnce) {
  QuitFade fade(0);
  EXPECT_FALSE(fade.requested());
  EXPECT_FALSE(fade.due(1'000));
  fade.request(1'000);
  EXPECT_TRUE(fade.due(1'000));
}

TEST(QuitFade, WithoutSoundAltXWaitsTheFadesLength) {
  QuitFade fade(2.5);
  const uint64_t asked = clocksFromSeconds(10);
  fade.request(asked);
  const uint64_t due = asked + clocksFromSeconds(2.5);
  EXPECT_EQ(fade.dueClock(), due);
  EXPECT_FALSE(fade.due(due - 1));
  EXPECT_TRUE(fade.due(due));
  fade.request(asked + 100);
  EXPECT_TRUE(fade.due(asked + 100)) << "asked again, it goes at once";
}

TEST(QuitFade, TheSoundFadesFromTheSampleOfTheKeyAndAltXGoesWhenItIsSilent) {
  Sounded sound;
  QuitFade fade(2);
  fade.attach(&sound.pipeline);
  const uint64_t asked = clocksFromSeconds(7.3);
  fade.request(asked);
  const uint64_t silent = sound.timing().sampleAt(asked) + 2 * Rate;
  EXPECT_EQ(sound.pipeline.silentFrom(), silent);
  EXPECT_EQ(fade.dueClock(), sound.timing().firstClockOf(silent));
  fade.request(asked + 1);  // the first fade stays; only the wait ends
  EXPECT_EQ(sound.pipeline.silentFrom(), silent);
  EXPECT_TRUE(fade.due(asked + 1));
}

TEST(QuitFade, AFadeSetBeforeThatEndsSoonerEndsTheWait) {
  const struct {
    const char* what;
    double askedSeconds;
    uint64_t silentFrom;  // the earlier fade's end, a sample
    double dueSeconds;    // 0: at once
  } cases[] = {
      {"ends within the new fade", 10, 11 * Rate, 11},
      {"has ended", 10, 9 * Rate, 0},
      {"ends after the new fade", 10, 20 * Rate, 12},
  };
  for (const auto& c : cases) {
    Sounded sound;
    sound.pipeline.fadeOut(c.silentFrom - Rate, c.silentFrom);
    QuitFade fade(2);
    fade.attach(&sound.pipeline);
    // The clock of a whole sample, so that the seconds are exact in samples.
    const uint64_t asked =
        sound.timing().firstClockOf(static_cast<uint64_t>(c.askedSeconds * Rate));
    fade.request(asked);
    const uint64_t due =
        c.dueSeconds == 0 ? asked
                          : sound.timing().firstClockOf(static_cast<uint64_t>(c.dueSeconds * Rate));
    EXPECT_EQ(fade.dueClock(), due) << c.what;
  }
}

}  // namespace
}  // namespace platform::host
