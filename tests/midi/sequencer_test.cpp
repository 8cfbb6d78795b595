// The sequencer: events in time from the timer interrupt, running status, skipping, pausing and the
// end of a song.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/hardware/pit.h"
#include "tests/midi/recording_device.h"
#include "tools/song_builder/song_builder.h"

namespace midi_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The position of `pattern` in the image, as a window offset.
uint16_t windowOffsetOf(const std::vector<uint8_t>& bytes, std::vector<uint8_t> pattern) {
  // Finds the first match only, so a pattern has to be long enough not to occur earlier in the
  // image. A match at index 40 gives offset 43. A missing pattern fails the test but still returns
  // a number.
  const auto found = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
  EXPECT_NE(found, bytes.end());
  return static_cast<uint16_t>(ImageStart + (found - bytes.begin()));
}

std::string at(uint16_t offset) {
  return "@" + std::to_string(offset);
}

using SequencerTest = LibraryTest;

// Two tracks are followed from start to end. Track 0 has events at ticks 0 and 96, track 1 at 0,
// 48, 96 and 106, so the waits between steps are 48, 48 and 10 interrupts.
TEST_F(SequencerTest, WorkedExampleGivesEveryCallAtItsTick) {
  song_builder::Smf smf(1, 96);
  smf.addTrack()
      .runningStatus()
      .tempo(0, 500000)
      .timeSignature(0, 6, 3, 24, 8)
      .programChange(0, 0, 5)
      .noteOn(0, 0, 60, 100)
      .noteOn(96, 0, 60, 0)
      .endOfTrack();
  smf.addTrack()
      .programChange(0, 1, 16)
      .noteOn(0, 1, 64, 80)
      .keyPressure(48, 1, 64, 32)
      .channelPressure(0, 1, 48)
      .pitchBend(48, 1, 0x40 << 7)
      .noteOff(0, 1, 64)
      .sysEx(10, std::vector<uint8_t>{1, 2, 3})
      .text(0, "abc")
      .sequencerSpecific(0, std::vector<uint8_t>{0x00, 0x00, 0x3F, 0x00, 0x02})
      .endOfTrack();
  const std::vector<uint8_t> bytes = smf.bytes();
  const uint16_t textData = windowOffsetOf(bytes, {'a', 'b', 'c'});

  ASSERT_EQ(open(), 0);
  // The transposition moves the keyed note, 60 to 72, while SetLevel still names 60. The volume of
  // -16 lowers every level on channel 1: the velocity 80 to 64, the key pressure 32 to 16 and the
  // channel pressure 48 to 32.
  ASSERT_EQ(library.MidiSetChannelTranspose(0, 12), 0);
  ASSERT_EQ(library.MidiSetChannelVolume(1, -16), 0);
  device.take();

  ASSERT_EQ(play(bytes), 0);
  EXPECT_EQ(machine.pit().reload(), 6218);
  EXPECT_EQ(uint32_t{info().tempo}, 500000u);
  EXPECT_EQ(info().timeSigNumerator, 6);
  EXPECT_EQ(info().timeSigDenominator, 8);
  EXPECT_EQ(info().clocksPerClick, 24);
  EXPECT_EQ(info().thirtySecondsPerQuarter, 8);
  EXPECT_THAT(device.take(),
              ElementsAre("ProgramChange(0, 5)", "SetLevel(0, 60, 100)", "NoteOn(0, 72)",
                          "ProgramChange(1, 16)", "SetLevel(1, 64, 64)", "NoteOn(1, 64)"));
  EXPECT_EQ(countdown(), 48);
  // The position already holds the tick of the next event, not the tick just played, so it runs
  // ahead by the countdown.
  EXPECT_EQ(uint32_t{info().songPosition}, 48u);

  // One interrupt short of the wait, to show that nothing plays early.
  runInterrupts(machine, 47);
  EXPECT_THAT(device.take(), IsEmpty());
  runInterrupts(machine, 1);
  // Both kinds of pressure arrive as SetLevel; channel pressure has no note of its own and passes
  // 0.
  EXPECT_THAT(device.take(), ElementsAre("SetLevel(1, 64, 16)", "SetLevel(1, 0, 32)"));
  EXPECT_EQ(countdown(), 48);
  EXPECT_EQ(uint32_t{info().songPosition}, 96u);

  runInterrupts(machine, 48);
  // The first NoteOff comes from the note-on of velocity 0 and carries the transposed note. Track
  // 0 goes before track 1 within the tick.
  EXPECT_THAT(device.take(), ElementsAre("NoteOff(0, 72)", "PitchBend(1, 8192)", "NoteOff(1, 64)"));
  EXPECT_EQ(info().trackStatus[0], midi::TrackEnded);
  EXPECT_EQ(info().trackTime[0], midi::TrackTimeEnded);
  EXPECT_EQ(countdown(), 10);
  EXPECT_EQ(uint32_t{info().songPosition}, 106u);

  runInterrupts(machine, 10);
  // The system exclusive at this tick leaves no line in the log. The sequencer-specific event
  // arrives without its leading 00 00 3F, which leaves 00 02.
  EXPECT_THAT(device.take(), ElementsAre("MetaEventHook(1, 1, " + at(textData) + ", 3)",
                                         "AdlibSequencerEvent(0 2)"));
  EXPECT_EQ(info().stopped, 1);
  EXPECT_FALSE(library.state().paused);
  // No event is left to move the position on, so it stays at the tick of the last one.
  EXPECT_EQ(uint32_t{info().songPosition}, 106u);
  // The timer chip takes a reload of 0 as 65536, its slowest rate.
  EXPECT_EQ(machine.pit().reload(), 0) << "the timer is back at its standard rate";
  EXPECT_TRUE(device.allWithInterruptsDisabled);

  runInterrupts(machine, 200);
  EXPECT_THAT(device.take(), IsEmpty()) << "no note is released at the end of a song";
}

TEST_F(SequencerTest, EventsOfOneTickPlayInTrackOrderWithinOneStep) {
  song_builder::Smf smf(1, 96);
  // Track and channel share a number here, so the channels in the log show the order of the
  // tracks.
  for (uint8_t channel = 0; channel < 3; ++channel) {
    smf.addTrack().noteOn(0, channel, 60, 100).noteOn(7, channel, 62, 100).endOfTrack();
  }
  ASSERT_EQ(open(), 0);
  device.take();
  ASSERT_EQ(play(smf.bytes()), 0);
  EXPECT_THAT(device.take(),
              ElementsAre("SetLevel(0, 60, 100)", "NoteOn(0, 60)", "SetLevel(1, 60, 100)",
                          "NoteOn(1, 60)", "SetLevel(2, 60, 100)", "NoteOn(2, 60)"));
  EXPECT_EQ(countdown(), 7);
  runInterrupts(machine, 7);
  EXPECT_THAT(device.take(),
              ElementsAre("SetLevel(0, 62, 100)", "NoteOn(0, 62)", "SetLevel(1, 62, 100)",
                          "NoteOn(1, 62)", "SetLevel(2, 62, 100)", "NoteOn(2, 62)"));
}

TEST_F(SequencerTest, FirstEventPlaysAtOnceAndItsDeltaStillCounts) {
  song_builder::Smf smf(1, 96);
  smf.addTrack().noteOn(5, 0, 60, 100).noteOn(5, 0, 62, 100).endOfTrack();
  smf.addTrack().noteOn(7, 1, 61, 100).endOfTrack();
  ASSERT_EQ(open(), 0);
  device.take();
  ASSERT_EQ(play(smf.bytes()), 0);
  EXPECT_THAT(device.take(), ElementsAre("SetLevel(0, 60, 100)", "NoteOn(0, 60)"));
  // The note at tick 5 has already sounded, yet the wait is the full 7 ticks from the song's start
  // to track 1's note, not the 2 ticks between the notes.
  EXPECT_EQ(countdown(), 7);
  runInterrupts(machine, 7);
  EXPECT_THAT(device.take(), ElementsAre("SetLevel(1, 61, 100)", "NoteOn(1, 61)"));
  EXPECT_EQ(countdown(), 3) << "track 0's second note is at tick 5 + 5";
}

// The countdown has 16 bits while the position has 32. A gap of 131079 therefore waits 131079 -
// 131072 = 7 interrupts, but the position still moves on by the whole gap.
TEST_F(SequencerTest, WaitIsTheGapModulo65536) {
  struct Case {
    uint32_t gap;
    uint16_t wait;  // 0: the second note plays in the first step
  };
  for (const Case& c : {Case{65536, 0}, Case{65537, 1}, Case{131072 + 7, 7}}) {
    SCOPED_TRACE(c.gap);
    song_builder::Smf smf(0, 96);
    smf.addTrack()
        .noteOn(0, 0, 60, 100)
        .noteOn(c.gap, 0, 62, 100)
        .noteOn(3, 0, 64, 100)
        .endOfTrack();
    // All passes share the fixture's library, so each closes it before opening it again; on the
    // first pass nothing is open yet.
    library.MidiClose();
    ASSERT_EQ(open(), 0);
    device.take();
    ASSERT_EQ(play(smf.bytes()), 0);
    // Each note logs two lines, SetLevel and NoteOn. A wait of 0 brings the second note into the
    // first step, which makes four.
    const size_t notesAtOnce = c.wait == 0 ? 4 : 2;
    EXPECT_EQ(device.take().size(), notesAtOnce);
    EXPECT_EQ(countdown(), c.wait == 0 ? 3 : c.wait);
    // With a wait of 0 the next event is already the third note, 3 ticks past the gap.
    EXPECT_EQ(uint32_t{info().songPosition}, c.gap + (c.wait == 0 ? 3 : 0));
  }
}

// Sums are held to 0..127: note 120 + 12 gives 127, velocity 90 + 100 gives 127, note 10 - 128
// gives 0 and velocity 90 - 100 gives 0. The velocity in the music decides between note-on and
// note-off, so a level lowered to 0 still keys its note.
TEST_F(SequencerTest, NoteLevelsAndNotesAreAdjustedAndClamped) {
  song_builder::Smf smf(0, 96);
  smf.addTrack()
      .noteOn(0, 0, 120, 90)
      .noteOn(0, 0, 60, 0)  // velocity 0: a note-off
      .noteOff(0, 2, 10)
      .noteOn(0, 1, 60, 90)
      .noteOn(0, 1, 5, 20)
      .endOfTrack();
  ASSERT_EQ(open(), 0);
  library.MidiSetChannelTranspose(0, 12);
  library.MidiSetChannelVolume(0, 100);
  library.MidiSetChannelTranspose(1, -10);
  library.MidiSetChannelVolume(1, -100);
  library.MidiSetChannelTranspose(2, -128);
  device.take();
  // Every event is at tick 0, so the song ends within the first step and the call returns 1 rather
  // than 0.
  ASSERT_EQ(play(smf.bytes()), 1);
  EXPECT_THAT(device.take(), ElementsAre("SetLevel(0, 120, 127)", "NoteOn(0, 127)",
                                         "NoteOff(0, 72)", "NoteOff(2, 0)", "SetLevel(1, 60, 0)",
                                         "NoteOn(1, 50)", "SetLevel(1, 5, 0)", "NoteOn(1, 0)"));
  EXPECT_EQ(info().channelNote[0], 60) << "the note as it stood in the music";
  // The info keeps unadjusted values: 0 is the velocity of the last note-on for channel 0, and
  // channel 1 shows 20 although its device level was 0.
  EXPECT_EQ(info().channelLevel[0], 0);
  EXPECT_EQ(info().channelNote[1], 5);
  EXPECT_EQ(info().channelLevel[1], 20);
}

TEST_F(SequencerTest, ANoteOffNamesTheNoteItsNoteOnKeyedWhateverTheTransposition) {
  song_builder::Smf smf(0, 96);
  smf.addTrack()
      .noteOn(0, 0, 60, 100)
      .noteOff(96, 0, 60)
      .noteOn(0, 0, 60, 100)
      .noteOff(96, 0, 60)
      .noteOff(0, 0, 61)  // never started: named as the transposition stands
      .endOfTrack();
  ASSERT_EQ(open(), 0);
  library.MidiSetChannelTranspose(0, 2);
  device.take();
  ASSERT_EQ(play(smf.bytes()), 0);
  // Halfway through the first note, which was keyed as 60 + 2 = 62. Its release must still say 62,
  // the next note is 60 + 7 = 67, and the unmatched release of 61 becomes 68.
  runInterrupts(machine, 48);
  library.MidiSetChannelTranspose(0, 7);  // the slider moves while the note sounds
  playToEnd();
  EXPECT_THAT(device.take(), ElementsAre("SetLevel(0, 60, 100)", "NoteOn(0, 62)", "NoteOff(0, 62)",
                                         "SetLevel(0, 60, 100)", "NoteOn(0, 67)", "NoteOff(0, 67)",
                                         "NoteOff(0, 68)"));
}

TEST_F(SequencerTest, RefusedLevelLeavesTheNoteUnkeyed) {
  song_builder::Smf smf(0, 96);
  smf.addTrack().noteOn(0, 9, 60, 90).noteOn(0, 12, 60, 90).noteOn(0, 12, 60, 0).endOfTrack();
  // Channel 9 still has a voice and channel 12 has none. The refused SetLevel is not followed by a
  // NoteOn, but the later release is still passed on.
  device.firstChannelWithoutVoice = 10;
  ASSERT_EQ(open(), 0);
  device.take();
  play(smf.bytes());
  EXPECT_THAT(device.take(), ElementsAre("SetLevel(9, 60, 90)", "NoteOn(9, 60)",
                                         "SetLevel(12, 60, 90)", "NoteOff(12, 60)"));
}

TEST_F(SequencerTest, RunningStatusIsTheLastChannelStatusOfTheTrack) {
  // The raw calls leave out the status byte on purpose. 3E 64 plays note 62 at 100, 40 00 releases
  // note 64, and 41 50 plays note 65 at 80. After C4 07 sets program 7 on channel 4, the lone 08
  // sets program 8 there.
  song_builder::Smf smf(1, 96);
  smf.addTrack()
      .noteOn(0, 0, 60, 100)
      .text(0, "hi")
      .raw(0, {0x3E, 0x64})  // after a meta event: still a note-on
      .sysEx(0, std::vector<uint8_t>{0x7E, 0x7F})
      .raw(0, {0x40, 0x00})        // after a system exclusive: a note-on of velocity 0
      .raw(0, {0xF3, 0x01, 0x02})  // a system message: two bytes, nothing done
      .raw(0, {0x41, 0x50})
      .raw(0, {0xC4, 0x07})
      .raw(0, {0x08})  // program change under running status: one byte
      .endOfTrack();
  // Data bytes before any channel status: the tracks end there as damaged ones.
  smf.addTrack().raw(0, {0x3C, 0x64}).noteOn(0, 1, 60, 100).endOfTrack();
  // The text event still reaches its hook, but it sets no channel status, so the data bytes after
  // it end the track. The well-formed note on channel 2 behind them is never reached.
  smf.addTrack().text(0, "yo").raw(0, {0x3C, 0x64}).noteOn(0, 2, 60, 100).endOfTrack();
  const auto bytes = smf.bytes();
  ASSERT_EQ(open(), 0);
  device.take();
  // Tracks cut short by bad data count as ended, so they don't keep the song from finishing.
  ASSERT_EQ(play(bytes), 1);
  EXPECT_THAT(
      device.take(),
      ElementsAre("SetLevel(0, 60, 100)", "NoteOn(0, 60)",
                  "MetaEventHook(0, 1, " + at(windowOffsetOf(bytes, {'h', 'i'})) + ", 2)",
                  "SetLevel(0, 62, 100)", "NoteOn(0, 62)", "NoteOff(0, 64)", "SetLevel(0, 65, 80)",
                  "NoteOn(0, 65)", "ProgramChange(4, 7)", "ProgramChange(4, 8)",
                  "MetaEventHook(2, 1, " + at(windowOffsetOf(bytes, {'y', 'o'})) + ", 2)"));
  EXPECT_EQ(info().channelProgram[4], 8);
  EXPECT_EQ(info().channelProgram[5], 0xFF) << "no program change since the start";
  for (uint16_t track = 0; track < 3; ++track) {
    EXPECT_EQ(info().trackStatus[track], midi::TrackEnded) << track;
  }
}

// The identifier is 00 00 3F. With it, only the bytes after it go to the sequencer event hook.
// With another one, or with too few bytes to hold one, the other hook gets the offset and size of
// the whole data.
TEST_F(SequencerTest, SequencerSpecificEventsGoToTheAdlibDriverOnlyWithItsIdentifier) {
  song_builder::Smf smf(0, 96);
  smf.addTrack()
      .sequencerSpecific(0, std::vector<uint8_t>{0x00, 0x00, 0x3F, 0x00, 0x01, 0x03})
      .sequencerSpecific(0, std::vector<uint8_t>{0x00, 0x00, 0x41, 0x00})
      .sequencerSpecific(0, std::vector<uint8_t>{0x00, 0x00})
      .endOfTrack();
  const auto bytes = smf.bytes();
  ASSERT_EQ(open(), 0);
  device.take();
  play(bytes);
  // The last search starts at the type and length bytes, 7F 02, because 00 00 alone would match
  // the first event's data; adding 2 steps over them to the data.
  EXPECT_THAT(
      device.take(),
      ElementsAre(
          "AdlibSequencerEvent(0 1 3)",
          "SeqSpecificHook(" + at(windowOffsetOf(bytes, {0x00, 0x00, 0x41})) + ", 4)",
          "SeqSpecificHook(" + at(windowOffsetOf(bytes, {0x7F, 0x02, 0x00, 0x00}) + 2) + ", 2)"));
}

TEST_F(SequencerTest, ChangeOfDeviceDuringTheSongTakesEffectAtTheNextEvent) {
  song_builder::Smf smf(0, 96);
  smf.addTrack()
      .noteOn(0, 0, 60, 90)
      .sequencerSpecific(0, std::vector<uint8_t>{0x00, 0x00, 0x3F, 0x00, 0x02, 0x01})
      .noteOn(0, 0, 62, 90)
      .endOfTrack();
  // A library of its own is needed because the fixture's hooks only log. The hook holds a
  // reference to the library it is passed to and uses it when an event arrives.
  midi::Library switching(machine, device.table(),
                          {.sequencerEvent =
                               [&switching](std::span<const uint8_t> data) {
                                 // The identifier is already gone, so the data is 00 02 01 and
                                 // index 2 selects device 1. The next note then shows the "[1]"
                                 // prefix of the second record.
                                 switching.state().song.info->device = data[2];
                               },
                           .metaEvent = {},
                           .seqSpecific = {}});
  ASSERT_EQ(switching.MidiOpen(0, 1, 0, 9, {}), 0);
  device.take();
  placeImage(machine, smf.bytes());
  switching.MidiPlay(ImageAddress, static_cast<uint32_t>(smf.bytes().size()));
  EXPECT_THAT(device.take(), ElementsAre("SetLevel(0, 60, 90)", "NoteOn(0, 60)",
                                         "[1] SetLevel(0, 62, 90)", "[1] NoteOn(0, 62)"));
}

// Notes at ticks 0, 10, 20, ... 90 on channel 0, each released 5 ticks later.
std::vector<uint8_t> tenNotes() {
  // Note 60 + n starts at tick 10n and is released at 10n + 5, so the last event is at tick 95.
  // The tests below count on these ticks.
  song_builder::Smf smf(0, 96);
  auto& track = smf.addTrack();
  for (uint8_t n = 0; n < 10; ++n)
    track.noteOn(n == 0 ? 0 : 5, 0, static_cast<uint8_t>(60 + n), 100)
        .noteOff(5, 0, static_cast<uint8_t>(60 + n));
  track.endOfTrack();
  return smf.bytes();
}

TEST_F(SequencerTest, SkipDropsNotesUpToTheTargetInOneStep) {
  ASSERT_EQ(open(), 0);
  // Set before play starts, so the first step already skips. The last event dropped is the note-on
  // at tick 40 and the next one is at 45.
  library.MidiSkipTo(42);
  device.take();
  ASSERT_EQ(play(tenNotes()), 0);
  // Everything up to tick 42 went by silently in the first step, note-offs included; the wait is
  // the time since the last event skipped.
  EXPECT_THAT(device.take(), IsEmpty());
  EXPECT_EQ(uint32_t{info().songPosition}, 45u);
  // 45 - 40, not 45 - 42: the target itself doesn't enter into the wait.
  EXPECT_EQ(countdown(), 5);
  EXPECT_FALSE(library.state().skipping);
  EXPECT_EQ(library.state().skipTarget, 0u);
  runInterrupts(machine, 5);
  // The note-on of 64 was skipped, but its release is past the target and is sent all the same.
  EXPECT_THAT(device.take(), ElementsAre("NoteOff(0, 64)")) << "the note after the target sounds";
  runInterrupts(machine, 5);
  EXPECT_THAT(device.take(), ElementsAre("SetLevel(0, 65, 100)", "NoteOn(0, 65)"));
}

TEST_F(SequencerTest, SkipTargetBehindThePositionDropsOneEvent) {
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(play(tenNotes()), 0);
  runInterrupts(machine, 20);  // tick 20: the third note has started
  device.take();
  // A target behind the position can't take the song back. The next step drops the event it finds
  // at tick 25, and the skip is over.
  library.MidiSkipTo(3);
  runInterrupts(machine, 5);
  EXPECT_THAT(device.take(), IsEmpty()) << "the note-off at tick 25 is dropped";
  EXPECT_FALSE(library.state().skipping);
  runInterrupts(machine, 5);
  EXPECT_THAT(device.take(), ElementsAre("SetLevel(0, 63, 100)", "NoteOn(0, 63)"));
}

TEST_F(SequencerTest, SilentScanRunsTheWholeSongInOneCall) {
  ASSERT_EQ(open(), 0);
  // No event in this song lies beyond the target, so a single step runs to the end without a
  // device call and leaves the length in the position.
  ASSERT_EQ(library.MidiSkipTo(0xFFFFFFFF), 0);
  device.take();
  EXPECT_EQ(play(tenNotes()), 1);
  EXPECT_THAT(device.take(), IsEmpty());
  EXPECT_EQ(info().stopped, 1);
  EXPECT_EQ(uint32_t{info().songPosition}, 95u) << "the song's length in ticks";
  EXPECT_EQ(machine.pit().reload(), 0);

  // Clears the target so that the second run is heard. The image is still in memory, so it can be
  // played again without being placed anew.
  library.MidiSkipTo(0);
  EXPECT_EQ(library.MidiPlay(image, length), 0) << "the song starts again, for real";
  EXPECT_THAT(device.take(), ElementsAre("SetLevel(0, 60, 100)", "NoteOn(0, 60)"));
  playToEnd();
  EXPECT_EQ(uint32_t{info().songPosition}, 95u);
  // Ten notes give three calls each, 30 in all, less the two taken after the start.
  EXPECT_EQ(device.take().size(), 28u);
}

TEST_F(SequencerTest, PauseHoldsTheSongAndPollsEvery100Ticks) {
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(play(tenNotes()), 0);
  device.take();
  library.MidiPause();
  runInterrupts(machine, 5);  // the step due now finds the song paused
  EXPECT_EQ(countdown(), 100);
  // Polls fall after 100 and 200 of these interrupts, which leaves 50 until the next one. Resuming
  // doesn't shorten that wait, hence the 49 silent interrupts and then the one that plays.
  runInterrupts(machine, 250);
  EXPECT_THAT(device.take(), IsEmpty());
  EXPECT_EQ(info().stopped, 0) << "paused is not stopped";
  library.MidiResume();
  runInterrupts(machine, 49);
  EXPECT_THAT(device.take(), IsEmpty());
  runInterrupts(machine, 1);
  EXPECT_THAT(device.take(), ElementsAre("NoteOff(0, 60)")) << "picked up at the next pause poll";
}

// At division 120 the halved tempo halves the divisor, 4975 to 2487. The last tempo, 1000
// microseconds per quarter, asks for about 8 microseconds per tick, so the divisor stops at its
// minimum.
TEST_F(SequencerTest, TempoEventReprogramsTheTimerAtOnce) {
  song_builder::Smf smf(0, 120);
  smf.addTrack()
      .noteOn(0, 0, 60, 100)
      .tempo(10, 250000)
      .noteOn(0, 0, 62, 100)
      .tempo(10, 1000)
      .endOfTrack(5);
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(play(smf.bytes()), 0);
  EXPECT_EQ(machine.pit().reload(), 4975);
  runInterrupts(machine, 10);
  EXPECT_EQ(machine.pit().reload(), 2487);
  EXPECT_EQ(uint32_t{info().tempo}, 250000u);
  runInterrupts(machine, 10);
  EXPECT_EQ(machine.pit().reload(), midi::timer_constants::MinimumDivisor)
      << "a tempo that asks for more interrupts than the machine can serve";
  playToEnd();
  EXPECT_EQ(info().stopped, 1);
}

// In this mode a repeated MidiPlay on the same image is the poll that drives the song. The
// countdown starts at 5, so after 4 interrupts it is 1 and the call plays nothing.
TEST_F(SequencerTest, PolledModeStepsOnlyWhenTheCountdownHasRunOut) {
  ASSERT_EQ(open(0), 0);
  device.take();
  ASSERT_EQ(play(tenNotes()), 0);
  EXPECT_EQ(device.take().size(), 2u);
  runInterrupts(machine, 4);
  EXPECT_EQ(library.MidiPlay(image, length), 0);
  EXPECT_THAT(device.take(), IsEmpty());
  runInterrupts(machine, 9);
  // 1 - 9 = -8; the countdown is unsigned, so the cast is needed to read it as negative.
  EXPECT_EQ(static_cast<int16_t>(countdown()), -8) << "the interrupt only counts, below zero too";
  EXPECT_THAT(device.take(), IsEmpty());
  EXPECT_EQ(library.MidiPlay(image, length), 0);
  EXPECT_THAT(device.take(), ElementsAre("NoteOff(0, 60)"));
  // The wait is the full gap from tick 5 to tick 10, with the 8 interrupts of delay not taken off.
  EXPECT_EQ(countdown(), 5) << "lateness is not made up";
}

}  // namespace
}  // namespace midi_test
