// Playback control: opening the device, starting an entry and a file, measuring a song, the
// end-of-song step with its loops, advance past unplayable entries and list repeat, pause, skip
// and the channel sliders.

#include <algorithm>
#include <cstddef>

#include "adlib/adlib.h"
#include "graphics/graphics.h"
#include "midi/midi.h"
#include "platform/far_pointer.h"
#include "platform/firmware/bios_data_area.h"
#include "platform/hardware/host_port.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "platform/machine_clock.h"
#include "player/devices.h"
#include "player/player.h"

namespace player {

namespace {

constexpr uint16_t DeviceParameterWord = 0xFFFF;  // the AdLib driver keeps its port
constexpr uint16_t SilentTotalLevels = 0x3F3F;    // both operators at attenuation 63
constexpr uint16_t LastVoice = 10;
constexpr uint32_t ScanToTheEnd = 0xFFFFFFFF;
constexpr uint32_t CancelSkip = 0;
constexpr uint64_t TickClocks = 65536;  // the BIOS tick: the timer's standard rate

using platform::program::StatusSource;

}  // namespace

int16_t Player::OpenDevice() {
  const platform::FarPtr parameters{0, run_.ParameterSegment};
  machine_.memory().write16(parameters, DeviceParameterWord);
  int16_t result = midi_.MidiOpen(static_cast<uint16_t>(list_.Device), 1, list_.FixedPrograms,
                                  static_cast<uint16_t>(list_.PercussionArg), parameters);
  if (result != status::Ok) return raisedBy(StatusSource::DeviceOpen, result);
  playback_.OpenedDevice = list_.Device;
  // One exit hook closes the library whatever was opened last; registering it for every open
  // would fill DOS's exit list after 32 entries and end a long or repeated list.
  if (!playback_.ExitHookRegistered) {
    result = raisedBy(StatusSource::DeviceOpen, midi_.MidiCloseAtExit());
    playback_.ExitHookRegistered = result == status::Ok;
  }
  return result;
}

int16_t Player::ReopenLastDevice() {
  if (playback_.OpenedDevice < 0) return status::NoDeviceOption;
  list_.Device = playback_.OpenedDevice;
  midi_.MidiClose();
  return OpenDevice();
}

int16_t Player::StartEntry() {
  DrawButton(zone::PlayButton, button_style::Pressed);  // stays pressed while the song plays
  std::string entry = list_.PlayList[static_cast<size_t>(list_.ListIndex - 1)];
  int16_t result = status::Ok;
  // Only a line with options is parsed: the entry made from the command tail is the bare name,
  // and the options parsed at start-up stay in force.
  if (entry.find('/') != std::string::npos) result = ParseEntry(entry);
  // The exit line names the entry being started, the first one too, not the command tail.
  run_.FileName = entry;
  if (result != status::Ok) return result;
  if (list_.Device < 0) return status::BadLine;
  // A response file whose first line names no device has opened none: its song could never run.
  if (playback_.OpenedDevice < 0) return status::NoDeviceOption;
  return StartFile(entry);
}

int16_t Player::StartFile(std::string_view name) {
  int16_t result = LoadFile(name, FileKind::MusicFile);
  if (result != status::Ok) return result;
  result = ScanSongLength();
  if (result != status::Ok) return result;
  if (list_.BoostSteps > -1) {
    // The info block names the open device, or 0 or 1 as a file's own AdLib events chose.
    const uint16_t top = FactsOf(playback_.Info.device)->lastBoostedChannel;
    playback_.ResetMode = true;
    for (uint16_t channel = 0; channel < ChannelCount; ++channel) {
      AdjustVolume(input_code::VolumeFirst + channel);
    }
    playback_.ResetMode = false;
    for (int step = 0; step <= list_.BoostSteps; ++step) {
      for (uint16_t channel = 0; channel <= top; ++channel)
        AdjustVolume(input_code::VolumeFirst + channel);
    }
  }
  DrawNowPlaying(name);
  playback_.NowPlaying = name;
  tellEntryStart(platform::EntryStart::NewEntry);
  return raisedBy(StatusSource::SongLoad, midi_.MidiPlay(ImageAddress(), playback_.ImageLength));
}

int16_t Player::ScanSongLength() {
  midi_.MidiSkipTo(ScanToTheEnd);
  // A song over at its start is told by the play that follows.
  const int16_t result = midi_.MidiPlay(ImageAddress(), playback_.ImageLength);
  if (result < 0) return raisedBy(StatusSource::SongLoad, result);
  for (;;) {
    midi_.MidiGetInfo(playback_.Info);
    if (playback_.Info.stopped != 0) break;
    machine_.chargeMainProgram(platform::MainProgramCost::MemoryPoll);
  }
  playback_.SongLength = static_cast<int32_t>(playback_.Info.songPosition);
  midi_.MidiSkipTo(CancelSkip);
  return status::Ok;
}

bool Player::EndOfSongDue() {
  if (playback_.SkipRequested) return true;
  if (playback_.Info.stopped == 0 || !playback_.Playing) {
    // A jump back while the notes rang plays on.
    playback_.Ringing = false;
    return false;
  }
  if (list_.LoopCount > 1) return true;
  // The info block names the open device, or 0 or 1 as a file's own AdLib events chose.
  const DeviceFacts* device = FactsOf(playback_.Info.device);
  if (device == nullptr || !device->ringsOut) return true;
  const platform::FarPtr tickByte = platform::bda::at(platform::bda::TickCount);
  const uint8_t now = machine_.memory().read8(tickByte);
  if (!playback_.Ringing) {
    // The sequencer releases nothing at the end of a song: the notes still held are released
    // here, and ring for as long as the slowest release among the song's operators lasts.
    midi_.releaseHeldNotes();
    const uint32_t ring = adlib_.ringOutMilliseconds(LongestRingMilliseconds);
    if (ring == 0) return true;
    playback_.Ringing = true;
    playback_.RingStart = now;
    // Whole ticks, and one more: the first may be nearly over when the ring begins.
    playback_.RingTicks = static_cast<uint16_t>(
        (uint64_t{ring} * platform::PitClockHz + TickClocks * 1000 - 1) / (TickClocks * 1000) + 1);
    return false;
  }
  return static_cast<uint8_t>(now - playback_.RingStart) >= playback_.RingTicks;
}

bool Player::EndOfSong() {
  playback_.Ringing = false;
  DrawButton(zone::PlayButton, button_style::Raised);
  if (!playback_.SkipRequested && list_.LoopCount > 1) {
    --list_.LoopCount;
    // The same image from its start, neither read nor measured again.
    tellEntryStart(platform::EntryStart::Loop);
    run_.Status =
        raisedBy(StatusSource::SongLoad, midi_.MidiPlay(ImageAddress(), playback_.ImageLength));
    if (run_.Status != status::Ok) return false;
    DrawNameList(1);
    return true;
  }

  midi_.MidiStop();
  DrawNameList(1);
  for (uint16_t voice = 0; voice <= LastVoice; ++voice)
    adlib_.AdlibSetTotalLevel(voice, SilentTotalLevels);
  // The releases a ring hastened are the instruments' own again, for what plays next (nothing is
  // written where no ring hastened one).
  adlib_.endRing();
  playback_.Playing = false;
  playback_.SkipRequested = false;
  return PlayNextEntry();
}

bool Player::PlayNextEntry() {
  for (;;) {
    if (list_.ListIndex < list_.ListCount) {
      ++list_.ListIndex;
    } else if (list_.RepeatCount <= 1 || list_.SkippedThisPass >= list_.ListCount) {
      // A pass that skipped every entry would skip them again for ever.
      return false;
    } else {
      --list_.RepeatCount;
      list_.ListIndex = 1;
      list_.SkippedThisPass = 0;
    }

    run_.FileName = list_.PlayList[static_cast<size_t>(list_.ListIndex - 1)];
    run_.Status = ParseEntry(run_.FileName);
    if (run_.Status == status::Ok && list_.Device < 0) run_.Status = ReopenLastDevice();
    if (run_.Status != status::Ok) return false;

    DrawButton(zone::PlayButton, button_style::Pressed);
    DrawButton(zone::StopButton, button_style::Raised);  // the stop button Esc pressed comes up
    playback_.Playing = true;
    if (playback_.Paused) TogglePause();
    run_.Status = StartFile(run_.FileName);
    if (run_.Status == status::Ok) return true;
    if (!SkipUnplayableEntry()) return false;
  }
}

bool Player::SkipUnplayableEntry() {
  // A single song's failure ends the run as it always did; so does a line's (its device, its
  // bank, its syntax), which would fail the same way for the entries that follow it.
  const bool songFailed =
      run_.RaisedBy == StatusSource::FileRead || run_.RaisedBy == StatusSource::SongLoad;
  if (!SkipsUnplayableEntries() || !songFailed) return false;
  const platform::program::RunStatus skipped = runStatus();
  TellHost(platform::HostMessage::entrySkipped(skipped));
  if (!run_.FirstSkipped) run_.FirstSkipped = skipped;
  ++run_.SkippedEntries;
  ++list_.SkippedThisPass;
  run_.Status = status::Ok;
  run_.RaisedBy = StatusSource::Player;
  run_.RefusedLength = 0;
  run_.LongestFile = 0;
  playback_.Playing = false;
  DrawButton(zone::PlayButton, button_style::Raised);
  return true;
}

void Player::TakeFirstSkippedStatus() {
  if (!run_.FirstSkipped || run_.Status != status::Ok) return;
  run_.Status = run_.FirstSkipped->status;
  run_.FileName = run_.FirstSkipped->fileName;
  run_.RaisedBy = run_.FirstSkipped->source;
  run_.StatusOfSkippedEntry = true;
}

void Player::TogglePause() {
  if (playback_.Paused) {
    for (uint16_t channel = 0; channel < ChannelCount; ++channel) {
      midi_.MidiSetChannelVolume(channel, heardVolume(channel));
    }
    DrawButton(zone::PauseButton, button_style::Raised);
    midi_.MidiResume();
    playback_.Paused = false;
  } else {
    // Muting every channel silences the notes that are sounding.
    for (uint16_t channel = 0; channel < ChannelCount; ++channel)
      midi_.MidiSetChannelVolume(channel, MutingOffset);
    DrawButton(zone::PauseButton, button_style::Pressed);
    midi_.MidiPause();
    playback_.Paused = true;
  }
}

void Player::SkipAhead() {
  DrawButton(zone::SkipButton, button_style::Pressed);
  midi_.MidiGetInfo(playback_.Info);
  // Four quarter notes, formed in 32 bits: at a division above 8,191 four of them pass 16.
  midi_.MidiSkipTo(playback_.Info.songPosition + 4u * playback_.Info.division);
  DrawButton(zone::SkipButton, button_style::Raised);
}

void Player::jumpTo(uint32_t target) {
  if (!playback_.Playing) return;
  // Stopped first, so that no step of the song can come between; what sounds belongs to the
  // position left: silenced at once, and the card set back to where the song's first start found
  // it.
  midi_.MidiStop();
  adlib_.restoreOpenedCard();
  // The skip runs within MidiPlay's first step: the target is reached before MidiPlay returns.
  midi_.MidiSkipTo(target);
  midi_.MidiPlay(ImageAddress(), playback_.ImageLength);
  // MidiStop let go of a pause; the channels stay muted as the pause left them.
  if (playback_.Paused) midi_.MidiPause();
  DrawNameList(1);
  // The time and the names are drawn again on the next pass, wherever the jump landed.
  display_.ShownSeconds = DisplayState::NothingShown;
}

void Player::skipBack() {
  midi_.MidiGetInfo(playback_.Info);
  const uint32_t span = 4u * playback_.Info.division;
  const uint32_t position = playback_.Info.songPosition;
  jumpTo(position > span ? position - span : 0);
}

bool Player::silenced(uint16_t channel) const {
  if (playback_.SoloChannel != NoChannel) return channel != playback_.SoloChannel;
  return playback_.ChannelMuted[channel];
}

int16_t Player::heardVolume(uint16_t channel) const {
  return silenced(channel) ? MutingOffset : playback_.ChannelVolume[channel];
}

void Player::toggleMute(uint16_t channel) {
  playback_.ChannelMuted[channel] = !playback_.ChannelMuted[channel];
  if (!playback_.Paused) midi_.MidiSetChannelVolume(channel, heardVolume(channel));
  DrawChannelLabel(channel);
}

void Player::toggleSolo(uint16_t channel) {
  const auto solo = static_cast<int16_t>(channel);
  playback_.SoloChannel = playback_.SoloChannel == solo ? NoChannel : solo;
  for (uint16_t each = 0; each < ChannelCount; ++each) {
    if (!playback_.Paused) midi_.MidiSetChannelVolume(each, heardVolume(each));
    DrawChannelLabel(each);
  }
}

struct Player::Slider {
  SliderGroup group;  // its columns and its codes
  int16_t step;
  int16_t lowest;
  int16_t highest;
  bool volume;  // else transposition
  // The row of the slider's mark for a value: two pixels per step.
  int16_t row(int16_t value) const {
    return static_cast<int16_t>(volume ? SliderZeroRow - value / 4 : SliderZeroRow - 2 * value);
  }
};

namespace {
namespace slider_colour {
inline constexpr int16_t Track = 8;  // dark grey: the way back towards 0
inline constexpr int16_t Below = 4;  // red
inline constexpr int16_t Above = 2;  // green
}  // namespace slider_colour
}  // namespace

void Player::StepSlider(const Slider& slider, uint16_t code,
                        std::array<int16_t, ChannelCount>& values) {
  int n = code - slider.group.firstCode;
  for (;;) {
    const bool down = n > 15;
    const auto channel = static_cast<uint16_t>(down ? n - 16 : n);
    int16_t& value = values[channel];
    // The row of the value before the step is painted: the track's colour when the step goes back
    // towards 0, red or green when it goes away from it.
    const int16_t x = SliderColumn(slider.group, channel);
    const int16_t row = slider.row(value);
    const int16_t colour = down ? (value > 0 ? slider_colour::Track : slider_colour::Below)
                                : (value < 0 ? slider_colour::Track : slider_colour::Above);
    graphics_.DrawLine(graphics::raster_op::Replace, colour, x + 2, row, x + 15, row);
    if (down) {
      value = std::max<int16_t>(static_cast<int16_t>(value - slider.step), slider.lowest);
    } else {
      value = std::min<int16_t>(static_cast<int16_t>(value + slider.step), slider.highest);
    }
    if (slider.volume) {
      midi_.MidiSetChannelVolume(channel, heardVolume(channel));
    } else {
      midi_.MidiSetChannelTranspose(channel, value);
    }
    // In reset mode the first step goes the way of the button, the next ones walk back to 0.
    if (!playback_.ResetMode || value == 0) return;
    n = value > 0 ? channel + 16 : channel;
  }
}

void Player::AdjustVolume(uint16_t code) {
  static constexpr Slider Volume{VolumeSliders, 8, -128, 120, true};
  StepSlider(Volume, code, playback_.ChannelVolume);
}

void Player::AdjustTranspose(uint16_t code) {
  static constexpr Slider Transpose{TransposeSliders, 1, -16, 16, false};
  StepSlider(Transpose, code, playback_.ChannelTranspose);
}

}  // namespace player
