#include <algorithm>
#include <cstddef>
#include <cstring>

#include "midi/loader.h"
#include "midi/midi.h"
#include "midi/sequencer.h"
#include "platform/far_pointer.h"
#include "platform/firmware/dos.h"
#include "platform/hardware/memory.h"
#include "platform/interrupt_flag.h"
#include "platform/machine.h"

namespace midi {

namespace {

inline constexpr uint32_t DefaultTempo = 500'000;  // microseconds per quarter note
inline constexpr int16_t DeviceAlreadyOpen = -2;
inline constexpr int16_t NoSuchDevice = -1;
inline constexpr int16_t BadChannel = -1;
inline constexpr int16_t ExitListFull = -1;
inline constexpr uint16_t ChannelCount = 16;
// The part of the info block that each song starts from zero: `format` up to `channelNote`.
inline constexpr size_t SongFieldsBegin = offsetof(MidiInfo, format);
inline constexpr size_t SongFieldsEnd = offsetof(MidiInfo, channelVolume);

int16_t clampOffset(int16_t offset) {
  return std::clamp<int16_t>(offset, -128, 127);
}

}  // namespace

Library::Library(platform::Machine& machine, const MidiDeviceTable& devices, EventHooks hooks)
    : state_(machine, devices, std::move(hooks)), self_(std::make_shared<Library*>(this)) {}

Library::~Library() {
  *self_ = nullptr;
}

int16_t Library::MidiOpen(uint16_t device, uint16_t interruptDriven, int16_t fixedPrograms,
                          uint16_t percussionChannel, platform::FarPtr deviceParams) {
  if (state_.isOpen != 0) return DeviceAlreadyOpen;
  if (device >= DeviceCount) return NoSuchDevice;
  state_.info.device = device;
  // No step can run yet (the timer is not hooked while the library is closed), and the card's
  // detection must see the clock run, so the device opens with interrupts enabled.
  const SlotResult opened = state_.callSlot(Slot::Open, {.pointer = deviceParams});
  if (opened.refused || opened.value != 0) {
    return opened.value != 0 ? static_cast<int16_t>(opened.value) : NoSuchDevice;
  }

  platform::InterruptsDisabled guard(state_.machine.cpu());
  state_.info.openFlags =
      static_cast<uint8_t>((interruptDriven != 0 ? open_flags::InterruptDriven : 0) |
                           (fixedPrograms != 0 ? open_flags::FixedPrograms : 0));
  state_.info.percussionChannel = percussionChannel & 0x0F;
  state_.isOpen = 1;
  state_.openedDevice = device;
  state_.info.stopped = 1;
  state_.timer.TimerHook(1, interruptDriven);
  return 0;
}

int16_t Library::MidiPlay(platform::FarPtr image, uint32_t length) {
  // A step run from here must never overlap the interrupt's.
  platform::InterruptsDisabled guard(state_.machine.cpu());
  if (state_.isOpen == 0) return state_.info.stopped;
  if (state_.info.stopped != 0) {
    const int16_t status = startSong(image, length);
    if (status != load_status::Loaded) return status;
    if ((state_.info.openFlags & open_flags::InterruptDriven) != 0) return state_.info.stopped;
  }
  return pollSong();
}

int16_t Library::startSong(platform::FarPtr image, uint32_t length) {
  MidiInfo& info = state_.info;
  // After MidiStop the timer was given back: take it again, so that the song advances.
  if (!state_.timer.installed()) {
    state_.timer.TimerHook(1, info.openFlags & open_flags::InterruptDriven);
  }

  // Every start is the same: nothing that the last song or the length scan switched carries over.
  info.device = state_.openedDevice;
  state_.callSlot(Slot::Reset, {});
  info.fileFlags = 0;
  std::memset(reinterpret_cast<uint8_t*>(&info) + SongFieldsBegin, 0,
              SongFieldsEnd - SongFieldsBegin);
  info.channelProgram.fill(0xFF);
  for (auto& channel : state_.keyedNotes) channel.fill(NotKeyed);

  // The window starts at the paragraph holding the image's first byte and ends with the image (or
  // with memory); an image longer than 64 KB is addressed across segments.
  const platform::FarPtr windowStart{static_cast<uint16_t>(image.offset & 0xFFF0), image.segment};
  state_.windowSegment = static_cast<uint16_t>(windowStart.linear() >> 4);
  state_.moveTo(image.offset & 0x000F);
  const uint64_t windowSize = std::min<uint64_t>(uint64_t{state_.position()} + length,
                                                 platform::Memory::Size - windowStart.linear());
  state_.song.window =
      state_.machine.memory().bytes(windowStart, static_cast<uint32_t>(windowSize));

  const int16_t status = LoadMusicImage(state_);
  if (status != load_status::Loaded) return status;
  state_.moveTo(state_.tracks.position(0));
  // A CMF image has had its tempo set by the loader.
  if ((info.fileFlags & file_flags::Cmf) == 0) {
    state_.timer.SetTempo(0, 0);
    state_.timer.SetTempo(info.division, DefaultTempo);
  }
  info.stopped = 0;
  // The first event plays at once, before any wait, whatever its delta time.
  state_.timer.TimerArm(midi::MidiStep(state_).wait);
  return load_status::Loaded;
}

int16_t Library::pollSong() {
  if (state_.info.stopped != 0) return 1;
  if (static_cast<int16_t>(state_.timer.TimerCountdown()) > 0) return 0;
  state_.timer.TimerArm(midi::MidiStep(state_).wait);
  return state_.info.stopped;
}

int16_t Library::MidiStop() {
  platform::InterruptsDisabled guard(state_.machine.cpu());
  state_.info.stopped = 1;
  state_.timer.TimerHook(0, 0);
  state_.paused = 0;
  return 0;
}

int16_t Library::MidiClose() {
  MidiStop();
  state_.isOpen = 0;
  return 0;
}

int16_t Library::MidiCloseAtExit() {
  const bool added = state_.machine.dos().addExitRoutine([self = self_] {
    if (*self != nullptr) (*self)->MidiClose();
  });
  return added ? 0 : ExitListFull;
}

int16_t Library::MidiPause() {
  platform::InterruptsDisabled guard(state_.machine.cpu());
  if (state_.info.stopped == 0) state_.paused = 1;
  return 0;
}

int16_t Library::MidiResume() {
  platform::InterruptsDisabled guard(state_.machine.cpu());
  state_.paused = 0;
  return 0;
}

int16_t Library::MidiGetInfo(MidiInfo& dest) {
  platform::InterruptsDisabled guard(state_.machine.cpu());
  dest = state_.info;
  return 0;
}

uint32_t Library::MidiDeviceControl(uint16_t request) {
  platform::InterruptsDisabled guard(state_.machine.cpu());
  const SlotResult answer = state_.callSlot(Slot::Control, {request});
  return answer.refused ? 0 : static_cast<uint32_t>(answer.value);
}

int16_t Library::MidiSetChannelVolume(uint16_t channel, int16_t offset) {
  if (channel >= ChannelCount) return BadChannel;
  platform::InterruptsDisabled guard(state_.machine.cpu());
  const int16_t volume = clampOffset(offset);
  state_.info.channelVolume[channel] = volume;
  const auto level =
      static_cast<uint16_t>(std::clamp(state_.info.channelLevel[channel] + volume, 0, 127));
  state_.callSlot(Slot::SetLevel, {channel, 0, level});
  return 0;
}

int16_t Library::MidiSetChannelTranspose(uint16_t channel, int16_t offset) {
  if (channel >= ChannelCount) return BadChannel;
  platform::InterruptsDisabled guard(state_.machine.cpu());
  state_.info.channelTranspose[channel] = clampOffset(offset);
  return 0;
}

int16_t Library::MidiSkipTo(uint32_t target) {
  platform::InterruptsDisabled guard(state_.machine.cpu());
  state_.skipTarget = target;
  state_.skipping = target != 0 ? 1 : 0;
  return 0;
}

void Library::releaseHeldNotes() {
  platform::InterruptsDisabled guard(state_.machine.cpu());
  for (uint8_t channel = 0; channel < ChannelCount; ++channel) {
    for (uint8_t& keyed : state_.keyedNotes[channel]) {
      if (keyed == NotKeyed) continue;
      state_.callSlot(Slot::NoteOff, {channel, keyed});
      keyed = NotKeyed;
    }
  }
}

StepResult Library::MidiStep() {
  platform::InterruptsDisabled guard(state_.machine.cpu());
  return midi::MidiStep(state_);
}

}  // namespace midi
