// The summary of a render: its lengths of sound to the millisecond, and what it played.
#include "platform/host/render_summary.h"

#include <gtest/gtest.h>

namespace platform::host {
namespace {

// Fractions of a millisecond are dropped, not rounded: 44,099 samples at 44,100 read 0.999, and 4
// samples at 8,000, half a millisecond, add nothing. The longest case is multiplied in 64 bits
// because its 4,322,976,240 samples exceed 32 bits.
TEST(RenderSummary, SoundLengthsReadToTheMillisecondAndGainHoursWhenLong) {
  const struct {
    uint64_t samples;
    uint32_t rate;
    const char* length;
  } cases[] = {
      {0, 44'100, "0:00.000 of sound"},
      {44'099, 44'100, "0:00.999 of sound"},
      {61 * 8'000 + 4, 8'000, "1:01.000 of sound"},
      {uint64_t{3'600} * 44'100, 44'100, "1:00:00.000 of sound"},
      {uint64_t{(25 * 3'600 + 62) * 1'000 + 5} * 48, 48'000, "25:01:02.005 of sound"},
  };
  for (const auto& c : cases) EXPECT_EQ(soundLength(c.samples, c.rate), c.length) << c.samples;
}

TEST(RenderSummary, CountsSongsEntriesAndLoopsAsTheyStart) {
  RenderSummary summary;
  summary.entryStarted("A.MID", EntryStart::NewEntry);
  EXPECT_EQ(summary.line(44'100, 44'100, "a.wav", ""),
            "ploven: 1 song, 0:01.000 of sound written to a.wav");
  summary.entryStarted("A.MID", EntryStart::Loop);
  summary.entryStarted("B.MID", EntryStart::NewEntry);
  summary.entryStarted("A.MID", EntryStart::NewEntry);
  // A.MID starts twice as a new entry, so three entries hold two different songs. The entry count
  // is named here because it differs from the song count; the line for a single song leaves it
  // out.
  EXPECT_EQ(summary.line(88'200, 44'100, "a.wav", "a.vgm"),
            "ploven: 2 songs in 3 entries with 1 loop, 0:02.000 of sound written to a.wav, "
            "register log to a.vgm");
  EXPECT_EQ(RenderSummary::nothingWritten("a.wav or a.vgm"),
            "ploven: nothing was written (no song played), a.wav or a.vgm left as it was");
}

}  // namespace
}  // namespace platform::host
