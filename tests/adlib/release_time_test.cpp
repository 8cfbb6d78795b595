// The ring of a song's end: the release times of the chip's table, the operators a song made
// heard, the releases hastened to end within the ring and given back; and the card set back to
// what the last Open left.

#include "adlib/release_time.h"

#include "adlib_fixture.h"

namespace adlib::test {
namespace {

TEST(ReleaseTime, FollowsTheChipsTableOfDecayTimes) {
  // Milliseconds to fall 96 dB at rates 1 to 15, key scale 0, as the chip's table gives them.
  constexpr std::array<double, 15> Table = {39280, 19640, 9820, 4910, 2455, 1227, 613.7, 306.8,
                                            153.4, 76.7,  38.4, 19.2, 9.6,  4.8,  2.4};
  for (uint8_t rate = 1; rate <= 15; ++rate) {
    const double ms = static_cast<double>(ReleaseMicroseconds(rate, 0, false)) / 1000;
    EXPECT_NEAR(ms, Table[rate - 1], Table[rate - 1] * 0.002) << int{rate};
  }
  EXPECT_EQ(ReleaseMicroseconds(0, 0, false), NeverReleases);
  // The key scale number adds quarter steps: in full with KSR, a quarter of it without.
  EXPECT_EQ(ReleaseMicroseconds(4, 4, false), ReleaseMicroseconds(4, 1, true));
  EXPECT_EQ(ReleaseMicroseconds(4, 4, true), ReleaseMicroseconds(5, 0, false));
  EXPECT_EQ(KeyScaleNumber(4, 0x200, false), 9);
  EXPECT_EQ(KeyScaleNumber(4, 0x200, true), 8);
  EXPECT_EQ(KeyScaleNumber(4, 0x100, true), 9);
}

using RingTest = AdlibTest;

TEST_F(RingTest, HastensTheReleasesThatWouldOutlastItAndGivesThemBack) {
  openMelodic();
  // Voice 0's operators release at rate 1 (39 s); voice 1 is never keyed.
  // Rate 1 would outlast the ring for the modulator too, but it is not heard.
  ASSERT_EQ(driver.AdlibSetRelease(0, 0x0101), 0);
  ASSERT_EQ(driver.AdlibSetRelease(1, 0x0101), 0);
  ASSERT_EQ(driver.AdlibSetConnection(0, 1), 0);  // frequency modulation: the carrier is heard
  ASSERT_EQ(driver.AdlibNoteOn(0, 60), 0);
  ASSERT_EQ(driver.AdlibNoteOff(0, 60), 0);
  const uint32_t ring = driver.ringOutMilliseconds(2000);
  EXPECT_LE(ring, 2000u);
  EXPECT_GT(ring, 1000u) << "the slowest rate that fits, not the fastest";
  const auto releaseOf = [&](int op) {
    return registers()[0x80 + OperatorRegisterOffset[op]] & 15;
  };
  EXPECT_GT(releaseOf(3), 1) << "voice 0's carrier hastened";
  EXPECT_EQ(releaseOf(0), 1) << "the modulator is not heard";
  EXPECT_EQ(releaseOf(4), 1) << "voice 1 did not sound";
  driver.endRing();
  EXPECT_EQ(releaseOf(3), 1) << "given back";
  takeWrites();
  driver.endRing();
  EXPECT_TRUE(takeWrites().empty()) << "once";
  // A new song's start forgets what the last one made heard.
  ASSERT_EQ(driver.AdlibReset(), 0);
  EXPECT_EQ(driver.ringOutMilliseconds(2000), 0u);
}

TEST_F(RingTest, AFastReleaseRingsForItsOwnTime) {
  openMelodic();
  ASSERT_EQ(driver.AdlibSetRelease(2, 0x0A0A), 0);  // 76.7 ms at key scale 0
  ASSERT_EQ(driver.AdlibSetConnection(2, 0), 0);    // additive: both operators heard
  ASSERT_EQ(driver.AdlibNoteOn(2, 48), 0);
  takeWrites();
  const uint32_t ring = driver.ringOutMilliseconds(2000);
  EXPECT_TRUE(takeWrites().empty()) << "nothing to hasten";
  // At the note's own key scale number, taken as each operator's KSR bit says: the slower one.
  const std::array<uint8_t, RegisterCount> chip = registers();
  const uint8_t keyScale = KeyScaleNumber(
      chip[0xB2] >> 2 & 7, static_cast<uint16_t>((chip[0xB2] & 3) << 8 | chip[0xA2]), false);
  uint64_t slowest = 0;
  for (int offset : {0x02, 0x05})  // voice 2's operators
    slowest =
        std::max(slowest, ReleaseMicroseconds(10, keyScale, (chip[0x20 + offset] & 0x10) != 0));
  EXPECT_EQ(ring, (slowest + 999) / 1000);
  EXPECT_LE(ring, 77u);
}

TEST_F(RingTest, TheOpenedCardComesBackWhateverPlayedSince) {
  openPercussive();
  const std::array<uint8_t, RegisterCount> opened = registers();
  ASSERT_EQ(driver.AdlibSetRelease(0, 0x0101), 0);
  ASSERT_EQ(driver.AdlibSetTotalLevel(0, 0x0000), 0);
  ASSERT_EQ(driver.AdlibNoteOn(0, 60), 0);
  ASSERT_EQ(driver.AdlibNoteOn(6, 36), 0);  // the bass drum
  ASSERT_EQ(driver.AdlibPitchBend(1, 0x3000), 0);
  driver.ringOutMilliseconds(2000);
  driver.restoreOpenedCard();
  EXPECT_TRUE(registers() == opened);
  takeWrites();
  driver.endRing();
  EXPECT_TRUE(takeWrites().empty()) << "the image gave every rate back";
}

}  // namespace
}  // namespace adlib::test
