// The library's entry points: opening and closing, the states of a song, the exit list, the
// channel settings and the device control.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/firmware/dos.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/hardware/pit.h"
#include "platform/machine_config.h"
#include "player/main/composition.h"
#include "tests/midi/recording_device.h"
#include "tools/song_builder/song_builder.h"

namespace midi_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the library's entry points in the sequences a program would use and checks return values,
// info block, interrupt vector 8 and timer divisor after each. Most tests share a fixture whose
// recording device stands in for the sound hardware: each call is noted as text, and take() hands
// over the list and empties it, so a test takes the list before the step it wants to look at. The
// life of a song runs from open through play, pause and stop to close. Stopping gives the timer
// back but leaves the library open, and a new open succeeds after a close.
constexpr platform::FarPtr DeviceParams{0x0100, 0x3000};

// A note on channel 3 at tick 0 and another at tick 10.
std::vector<uint8_t> shortSong() {
  // The first play call therefore makes three device calls (program, level, note), and the next
  // event is 10 ticks away.
  song_builder::Smf smf(0, 96);
  smf.addTrack().programChange(0, 3, 7).noteOn(0, 3, 60, 100).noteOn(10, 3, 62, 100).endOfTrack(10);
  return smf.bytes();
}

TEST(LibraryWithAdlib, OpenWithoutACardIsRefusedAndLeavesTheLibraryClosed) {
  platform::MachineConfig noCard;
  noCard.adlibCardPresent = false;
  platform::Machine machine(noCard);
  player::SoundLibraries sound(machine);
  midi::Library& library = sound.midi;
  // Read before the first attempt, so that a refused open can be seen to leave the vector as it
  // was.
  const platform::FarPtr vector8 = machine.interrupts().vector(8);
  for (uint16_t device : {0, 1}) {
    EXPECT_EQ(library.MidiOpen(device, 1, 0, 9, DeviceParams), -1);
    EXPECT_FALSE(library.isOpen());
    // The device number is noted even when the open fails, while the stopped flag stays 0; a
    // successful open sets it to 1.
    EXPECT_EQ(library.info().device, device);
    EXPECT_EQ(library.info().stopped, 0);
    EXPECT_EQ(machine.interrupts().vector(8), vector8) << "the timer is not taken";
  }
}

using InterfaceTest = LibraryTest;

TEST_F(InterfaceTest, OpenReturnsTheDevicesOwnRefusal) {
  device.openResult = {-7, true};
  EXPECT_EQ(library.MidiOpen(1, 1, 0, 9, DeviceParams), -7);
  EXPECT_FALSE(library.isOpen());
  EXPECT_EQ(info().device, 1);
  // The far pointer is written segment first and in decimal: 12288 is 0x3000 and 256 is 0x0100.
  EXPECT_THAT(device.take(), ElementsAre("[1] Open(12288:256)"));
}

TEST_F(InterfaceTest, OpenSetsFlagsAndTakesTheTimer) {
  // There is no device 2, so the open fails before a device is called.
  EXPECT_EQ(library.MidiOpen(2, 1, 0, 9, DeviceParams), -1);
  EXPECT_THAT(device.take(), IsEmpty());

  // The third argument, when not 0, sets FixedPrograms. The percussion channel 0x19 is stored as
  // 9, its low four bits.
  EXPECT_EQ(library.MidiOpen(1, 1, -1, 0x19, DeviceParams), 0);
  EXPECT_TRUE(library.isOpen());
  EXPECT_EQ(info().device, 1);
  EXPECT_EQ(info().openFlags, midi::open_flags::InterruptDriven | midi::open_flags::FixedPrograms);
  EXPECT_EQ(info().percussionChannel, 9);
  EXPECT_EQ(info().stopped, 1);
  EXPECT_EQ(machine.interrupts().vector(8), library.state().timer.handler());
  EXPECT_EQ(library.state().timer.autoStep(), 0xFF);
  // The timer chip takes a divisor of 0 as 65536, its slowest rate of about 18.2 interrupts per
  // second.
  EXPECT_EQ(machine.pit().reload(), 0);

  // The second open is refused before it reaches device 0, so the list below still holds the first
  // Open alone.
  EXPECT_EQ(library.MidiOpen(0, 0, 0, 0, DeviceParams), -2);
  EXPECT_EQ(info().device, 1) << "the first device stays";
  EXPECT_THAT(device.take(), ElementsAre("[1] Open(12288:256)"));
}

TEST_F(InterfaceTest, PolledOpenCountsWithoutStepping) {
  EXPECT_EQ(library.MidiOpen(0, 0, 0, 3, DeviceParams), 0);
  EXPECT_EQ(info().openFlags, 0);
  // Polled mode still hooks the timer; the step value of 0, against 0xFF above, keeps the
  // interrupt from advancing the song.
  EXPECT_EQ(library.state().timer.autoStep(), 0);
  EXPECT_TRUE(library.state().timer.installed());
}

TEST_F(InterfaceTest, PlayBeforeOpenDoesNothing) {
  // The 0 returned here does not mean that a song has started; the empty call list and the track
  // count of 0 show that the image was not loaded.
  EXPECT_EQ(play(shortSong()), 0);
  EXPECT_THAT(device.take(), IsEmpty());
  EXPECT_EQ(info().trackCount, 0);
}

TEST_F(InterfaceTest, StopAndCloseGiveTheTimerBack) {
  const platform::FarPtr vector8 = machine.interrupts().vector(8);
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(play(shortSong()), 0);
  // Pausing first lets the test see that stopping also clears the pause.
  library.MidiPause();
  EXPECT_EQ(library.MidiStop(), 0);
  EXPECT_EQ(info().stopped, 1);
  EXPECT_FALSE(library.state().paused);
  EXPECT_EQ(machine.interrupts().vector(8), vector8);
  EXPECT_EQ(machine.pit().reload(), 0);
  EXPECT_TRUE(library.isOpen());
  EXPECT_EQ(open(), -2) << "open until closed";
  EXPECT_EQ(library.MidiClose(), 0);
  EXPECT_FALSE(library.isOpen());
  // With the library closed the call loads nothing and reports the flag that the stop left at 1.
  EXPECT_EQ(library.MidiPlay(image, length), 1) << "closed: the stopped flag";
  EXPECT_EQ(open(), 0);
}

TEST_F(InterfaceTest, PlayAfterStopTakesTheTimerAgain) {
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(play(shortSong()), 0);
  library.MidiStop();
  device.take();
  EXPECT_EQ(library.MidiPlay(image, length), 0);
  EXPECT_EQ(machine.interrupts().vector(8), library.state().timer.handler());
  // The song starts over from its first event: program change, level and note-on of tick 0.
  EXPECT_EQ(device.take().size(), 3u);
  // At this song's rate one interrupt is one tick, so ten of them reach the second note and no
  // further.
  runInterrupts(machine, 10);
  EXPECT_THAT(device.take(), ElementsAre("SetLevel(3, 62, 100)", "NoteOn(3, 62)"))
      << "the song advances";
}

TEST_F(InterfaceTest, PlayWhilePlayingIsAPoll) {
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(play(shortSong()), 0);
  // Differs from the playing song in format, division and track count, so loading it by mistake
  // would show in the fields below.
  song_builder::Smf other(1, 120);
  other.addTrack().endOfTrack();
  other.addTrack().endOfTrack();
  placeImage(machine, other.bytes(), {0, 0x5000});
  EXPECT_EQ(library.MidiPlay({0, 0x5000}, static_cast<uint32_t>(other.bytes().size())), 0);
  EXPECT_EQ(info().trackCount, 1);
  EXPECT_EQ(info().division, 96);
  // Still the full distance to the note at tick 10: polling an interrupt-driven song does not
  // advance it.
  EXPECT_EQ(countdown(), 10);
}

TEST_F(InterfaceTest, EachSongStartsFromClearedFieldsButKeepsTheChannelSettings) {
  ASSERT_EQ(open(), 0);
  library.MidiSetChannelVolume(3, -20);
  library.MidiSetChannelTranspose(3, 5);
  ASSERT_EQ(play(shortSong()), 0);
  playToEnd();
  ASSERT_EQ(info().channelProgram[3], 7);

  song_builder::Smf next(0, 96);
  // Uses channel 1 only, so that channel 3 shows the cleared values: 0xFF for no program and 0 for
  // no note.
  next.addTrack().noteOn(0, 1, 50, 60).noteOn(4, 1, 50, 0).endOfTrack();
  ASSERT_EQ(play(next.bytes()), 0);
  EXPECT_EQ(info().channelProgram[3], 0xFF);
  EXPECT_EQ(info().channelNote[3], 0);
  EXPECT_EQ(info().channelVolume[3], -20);
  EXPECT_EQ(info().channelTranspose[3], 5);
  EXPECT_EQ(info().device, 0);
  EXPECT_EQ(info().percussionChannel, 9);
}

TEST_F(InterfaceTest, ImageWindowStartsAtTheParagraphOfTheFirstByte) {
  struct Case {
    platform::FarPtr at;
    uint16_t segment;
    uint16_t start;
  };
  // A far address is segment * 16 + offset. 0x2000:0x0013 is byte 0x20013, which lies in paragraph
  // 0x2001 at offset 3; the other two offsets are below 16 and keep their segment.
  for (const Case& c : {Case{{0x0013, 0x2000}, 0x2001, 3}, Case{{0x0005, 0x1FFF}, 0x1FFF, 5},
                        Case{{0x0000, 0x4000}, 0x4000, 0}}) {
    SCOPED_TRACE(c.segment);
    library.MidiClose();
    ASSERT_EQ(open(), 0);
    // The scan runs the song to its end inside the play call, which puts the track offset on its
    // last event.
    library.MidiSkipTo(0xFFFFFFFF);
    const std::vector<uint8_t> bytes = shortSong();
    ASSERT_EQ(play(bytes, c.at), 1);
    EXPECT_EQ(info().eventSegment, c.segment);
    EXPECT_EQ(library.state().song.window.data(), machine.memory().bytes({0, c.segment}, 1).data());
    // The window begins at the paragraph, so its size includes the up to 15 bytes in front of the
    // image.
    EXPECT_EQ(library.state().song.window.size(), c.start + bytes.size());
    // The end-of-track event is three bytes long: FF 2F 00.
    EXPECT_EQ(uint32_t{info().trackOffset[0]}, c.start + bytes.size() - 3)
        << "on the end-of-track event";
  }
}

TEST_F(InterfaceTest, WindowEndsWithTheImageOrWithMemory) {
  struct Case {
    platform::FarPtr at;
    uint32_t length;
    uint32_t windowSize;
  };
  // In the first case the window is the 15 leading bytes plus the given length, 0xF + 0x30000. In
  // the second, 0xF0003 + 0x30000 would pass the end of memory, so the window stops there.
  for (const Case& c : {Case{{0x000F, 0x2000}, 0x30000, 0x3000F},
                        Case{{0x0003, 0xF000}, 0x30000, platform::Memory::Size - 0xF0000}}) {
    SCOPED_TRACE(c.at.segment);
    library.MidiClose();
    ASSERT_EQ(open(), 0);
    placeImage(machine, shortSong(), c.at);
    EXPECT_EQ(library.MidiPlay(c.at, c.length), 0);
    EXPECT_EQ(library.state().song.window.size(), c.windowSize);
  }
}

TEST_F(InterfaceTest, CloseAtExitFillsTheExitListAndClosesAtExit) {
  ASSERT_EQ(open(), 0);
  // Nothing filters out repeats: each call takes an entry of its own, and the 33rd finds the list
  // full.
  for (int entry = 0; entry < 32; ++entry) EXPECT_EQ(library.MidiCloseAtExit(), 0);
  EXPECT_EQ(library.MidiCloseAtExit(), -1);
  // Has to be read while the library is open, for comparison with the vector after the program has
  // ended.
  const platform::FarPtr handler = library.state().timer.handler();
  ASSERT_EQ(machine.interrupts().vector(8), handler);
  machine.dos().terminate(0);
  EXPECT_FALSE(library.isOpen());
  EXPECT_NE(machine.interrupts().vector(8), handler);
}

TEST_F(InterfaceTest, ChannelVolumeIsClampedAndSentAtOnce) {
  // The channel's level is still 0, so the offset of 40 is itself the level sent.
  ASSERT_EQ(library.MidiSetChannelVolume(2, 40), 0) << "before any open, on device 0";
  EXPECT_THAT(device.take(), ElementsAre("SetLevel(2, 0, 40)"));

  ASSERT_EQ(open(), 0);
  ASSERT_EQ(play(shortSong()), 0);  // channel 3's level is 100
  device.take();
  struct Case {
    int16_t offset;
    int16_t stored;
    const char* call;
  };
  // The offset is clamped to -128..127 before it is stored, and the sum with the channel's level
  // of 100 to 0..127 before it is sent: 100 + 127 becomes 127, 100 - 128 becomes 0, and 100 - 30
  // is 70. The note argument is 0, not the sounding note 60.
  for (const Case& c :
       {Case{200, 127, "SetLevel(3, 0, 127)"}, Case{-300, -128, "SetLevel(3, 0, 0)"},
        Case{-30, -30, "SetLevel(3, 0, 70)"}}) {
    EXPECT_EQ(library.MidiSetChannelVolume(3, c.offset), 0);
    EXPECT_EQ(info().channelVolume[3], c.stored);
    EXPECT_THAT(device.take(), ElementsAre(c.call));
  }
  // Channels run from 0 to 15; a number beyond them changes nothing and reaches no device.
  EXPECT_EQ(library.MidiSetChannelVolume(16, 10), -1);
  EXPECT_THAT(device.take(), IsEmpty());
  // The timer interrupt plays on the same device, so a call from the main program must not be
  // interrupted by it.
  EXPECT_TRUE(device.allWithInterruptsDisabled);
}

TEST_F(InterfaceTest, ChannelTransposeIsClamped) {
  EXPECT_EQ(library.MidiSetChannelTranspose(0, 200), 0);
  EXPECT_EQ(info().channelTranspose[0], 127);
  EXPECT_EQ(library.MidiSetChannelTranspose(15, -300), 0);
  EXPECT_EQ(info().channelTranspose[15], -128);
  EXPECT_EQ(library.MidiSetChannelTranspose(16, 3), -1);
  midi::MidiInfo copy;
  library.MidiGetInfo(copy);
  // Compares byte by byte, so the copy has to carry the whole block, including the two settings
  // just made.
  EXPECT_EQ(std::memcmp(&copy, &info(), sizeof copy), 0);
}

TEST_F(InterfaceTest, DeviceControlAsksTheCurrentDevice) {
  // Works before an open as well, and then goes to device 0.
  EXPECT_EQ(library.MidiDeviceControl(0), 0x12345678u);
  EXPECT_THAT(device.take(), ElementsAre("Control(0)"));
  device.controlResult = {0, true};
  EXPECT_EQ(library.MidiDeviceControl(5), 0u);
  device.controlResult = {0x00400080, false};
  ASSERT_EQ(library.MidiOpen(1, 1, 0, 0, DeviceParams), 0);
  device.take();
  EXPECT_EQ(library.MidiDeviceControl(1), 0x00400080u);
  EXPECT_THAT(device.take(), ElementsAre("[1] Control(1)"));
}

TEST_F(InterfaceTest, PauseOnlyWhilePlaying) {
  ASSERT_EQ(open(), 0);
  // A pause without a playing song is ignored; if it were kept, the next song would start out
  // paused.
  library.MidiPause();
  EXPECT_FALSE(library.state().paused) << "stopped";
  ASSERT_EQ(play(shortSong()), 0);
  library.MidiPause();
  EXPECT_TRUE(library.state().paused);
  library.MidiResume();
  EXPECT_FALSE(library.state().paused);
}

}  // namespace
}  // namespace midi_test
