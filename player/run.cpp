// The run from start to end: start-up, the polling main loop with its dispatch table, and the
// shut-down with the fade.

#include <cstddef>

#include "graphics/graphics.h"
#include "midi/midi.h"
#include "platform/firmware/bios_video.h"
#include "platform/firmware/dos.h"
#include "platform/hardware/host_port.h"
#include "platform/machine.h"
#include "player/player.h"
#include "player/text_fields.h"

namespace player {

// Maps an inclusive range of input codes to a handler; a single key has first equal to last. A
// handler's false ends MainLoop, true lets the pass go on.
struct Player::DispatchRule {
  uint16_t first;
  uint16_t last;
  bool (Player::*action)(uint16_t code);
};

// Tested in this order; a code no rule covers does nothing.
const std::array<Player::DispatchRule, 14> Player::DispatchTable{{
    {input_code::Enter, input_code::Enter, &Player::OnEnter},
    {input_code::Space, input_code::Space, &Player::OnSpace},
    {input_code::ScrollKey, input_code::ScrollKey, &Player::OnScrollKey},
    {input_code::SkipKey, input_code::SkipKey, &Player::OnSkipKey},
    {input_code::BackKey, input_code::BackKey, &Player::OnBackKey},
    {input_code::RestartKey, input_code::RestartKey, &Player::OnRestartKey},
    {input_code::Home, input_code::Home, &Player::OnRestartKey},
    {input_code::AltX, input_code::AltX, &Player::OnAltX},
    {input_code::F1, input_code::F1, &Player::OnF1},
    {input_code::VolumeFirst, input_code::VolumeLast, &Player::OnVolumeZone},
    {input_code::TransposeFirst, input_code::TransposeLast, &Player::OnTransposeZone},
    {input_code::TimeStrip, input_code::TimeStrip, &Player::OnTimeStrip},
    {input_code::ChannelFirst, input_code::ChannelLast, &Player::OnChannelZone},
    {input_code::Escape, input_code::Escape, &Player::OnEscape},
}};

Player::Player(platform::Machine& machine, midi::Library& midi, adlib::Driver& adlib,
               graphics::Graphics& graphics)
    : machine_(machine), midi_(midi), adlib_(adlib), graphics_(graphics) {
  platform::Dos& dos = machine_.dos();
  run_.ImageSegment = dos.allocate(Paragraphs(ImageBufferSize));
  run_.ZoneTableSegment = dos.allocate(Paragraphs(ZoneCount * sizeof(ZoneRecord)));
  run_.ParameterSegment = dos.allocate(1);
}

// Gives the blocks back, the song's own first and the rest in reverse order of allocation. A
// segment of 0 was never allocated and must not reach DOS.
Player::~Player() {
  platform::Dos& dos = machine_.dos();
  ReleaseSongBlock();
  for (uint16_t segment : {run_.ParameterSegment, run_.ZoneTableSegment, run_.ImageSegment}) {
    if (segment != 0) dos.release(segment);
  }
}

void Player::TellHost(const platform::HostMessage& message) {
  machine_.out8(platform::host_port::Command, static_cast<uint8_t>(message.command));
  for (uint8_t byte : message.data) machine_.out8(platform::host_port::Data, byte);
}

void Player::tellEntryStart(platform::EntryStart start) {
  TellHost(platform::HostMessage::entryStarted(playback_.NowPlaying,
                                               static_cast<uint32_t>(playback_.SongLength), start));
  // An empty ToldPace differs from every pace, so the next tellPosition sends tempo and division
  // again ahead of the position, even if they are unchanged.
  display_.ToldPace.reset();
}

void Player::tellPosition() {
  // Tempo and division rarely change, and the host keeps what it was told.
  const DisplayState::Pace pace{playback_.Info.tempo, playback_.Info.division};
  if (display_.ToldPace != pace) {
    TellHost(platform::HostMessage::pace(pace.tempo, pace.division));
    display_.ToldPace = pace;
  }
  TellHost(platform::HostMessage::position(playback_.Info.songPosition));
}

int16_t Player::raisedBy(platform::program::StatusSource source, int16_t result) {
  if (result != status::Ok) run_.RaisedBy = source;
  return result;
}

platform::program::RunStatus Player::runStatus() const {
  using platform::program::StatusSource;
  // FirstSkipped must hold a value whenever this flag is set, as it is read unchecked. The count
  // comes from the run, since more entries may have been skipped later.
  if (run_.StatusOfSkippedEntry) {
    platform::program::RunStatus report = *run_.FirstSkipped;
    report.skippedEntries = run_.SkippedEntries;
    return report;
  }
  platform::program::RunStatus report{.status = run_.Status,
                                      .source = run_.RaisedBy,
                                      .device = list_.Device,
                                      .fileLength = run_.RefusedLength,
                                      .longestFile = run_.LongestFile,
                                      .fileName = run_.reportedFile()};
  if (run_.RaisedBy == StatusSource::SongLoad) {
    // The library's own block, read in place: MidiGetInfo would give the timer a chance to run.
    report.format = midi_.info().format;
    report.trackCount = midi_.info().trackCount;
  }
  return report;
}

// A failed start-up skips the loop and the run-ended message, but still reports its status and
// goes through ShutDown. The skipped entry's status has to be taken before runStatus builds the
// report.
int16_t Player::Run() {
  if (StartUp()) {
    MainLoop();
    TakeFirstSkippedStatus();
    TellHost(platform::HostMessage::runEnded());
  }
  TellHost(platform::HostMessage::runStatus(runStatus()));
  ShutDown();
  return run_.Status;
}

// The line is parsed before the screen is set up, so a bad option or a missing device ends the run
// before the panel is needed.
bool Player::StartUp() {
  if (run_.ImageSegment == 0 || run_.ZoneTableSegment == 0 || run_.ParameterSegment == 0) {
    run_.Status = status::OutOfMemory;
    return false;
  }
  run_.FileName = CommandLine(machine_.dos().commandTail());
  run_.Status = ParseEntry(run_.FileName);
  list_.ListIndex = 1;
  // The device check applies only after a successful parse, so a parse error keeps its own status.
  if (run_.Status == status::Ok && list_.Device == -1) run_.Status = status::NoDeviceOption;
  if (run_.Status != status::Ok) return false;
  SetupZones();
  if (!SetupScreen()) {
    run_.Status = status::NoGraphicsAdapter;
    return false;
  }
  DrawNowPlaying(" ... PRESS ENTER OR F1");
  ShowCursor();
  return true;
}

void Player::MainLoop() {
  // Status is tested only here, so one raised during a pass does not by itself cut that pass
  // short; a false from Dispatch or EndOfSong leaves at once.
  while (run_.Status == status::Ok) {
    uint16_t code = ReadKey(false);
    if (input_.MousePresent) {
      // A click wins over a key read in the same pass.
      if (const uint16_t zone = PollMouse(); zone != input_code::None) code = zone;
    }
    if (!Dispatch(code)) return;
    UpdateDisplay();
    if (EndOfSongDue()) {
      if (!EndOfSong()) return;
    }
  }
}

// The first matching range wins: 5017 lies in 5000 to 5031 and goes to OnVolumeZone, while 5069
// matches no rule and returns true, which keeps the loop running.
bool Player::Dispatch(uint16_t code) {
  for (const DispatchRule& rule : DispatchTable) {
    if (code >= rule.first && code <= rule.last) return (this->*rule.action)(code);
  }
  return true;
}

bool Player::OnEnter(uint16_t) {
  if (playback_.Playing) return true;
  if (playback_.Paused) TogglePause();
  run_.Status = StartEntry();
  // PlayNextEntry is tried only when SkipUnplayableEntry returns true; if either gives false, the
  // main loop ends.
  if (run_.Status != status::Ok) return SkipUnplayableEntry() && PlayNextEntry();
  playback_.Playing = true;
  return true;
}

bool Player::OnSpace(uint16_t) {
  TogglePause();
  WaitMouseRelease();
  return true;
}

bool Player::OnScrollKey(uint16_t) {
  ToggleEgaScroll();
  return true;
}

bool Player::OnSkipKey(uint16_t) {
  SkipAhead();
  return true;
}

bool Player::OnBackKey(uint16_t) {
  skipBack();
  return true;
}

bool Player::OnRestartKey(uint16_t) {
  jumpTo(0);
  return true;
}

// Leaves the loop without touching Status, so Run still reports to the host and fades out.
bool Player::OnAltX(uint16_t) {
  return false;
}

bool Player::OnF1(uint16_t) {
  ShowAbout();
  return true;
}

// The sign of the code picks how the button is drawn: -5003 before the change, 5003 after the
// one-tick wait. Nothing waits for release, so a held button can act again on a later pass.
bool Player::OnVolumeZone(uint16_t code) {
  DrawZoneButton(static_cast<int16_t>(-code));
  AdjustVolume(code);
  WaitTicks(1);
  DrawZoneButton(static_cast<int16_t>(code));
  return true;
}

bool Player::OnTransposeZone(uint16_t code) {
  DrawZoneButton(static_cast<int16_t>(-code));
  AdjustTranspose(code);
  WaitTicks(1);
  DrawZoneButton(static_cast<int16_t>(code));
  return true;
}

bool Player::OnTimeStrip(uint16_t code) {
  DrawZoneButton(static_cast<int16_t>(-code));
  input_.TimeMode = !input_.TimeMode;
  WaitMouseRelease();
  DrawZoneButton(static_cast<int16_t>(code));
  return true;
}

bool Player::OnChannelZone(uint16_t code) {
  // Code 5073 gives channel 3. ResetMode stands for the right button here, which solos; the left
  // one mutes.
  const auto channel = static_cast<uint16_t>(code - input_code::ChannelFirst);
  if (playback_.ResetMode) {
    toggleSolo(channel);
  } else {
    toggleMute(channel);
  }
  // Without this wait a button still held down could toggle the channel back on the next pass.
  WaitMouseRelease();
  return true;
}

bool Player::OnEscape(uint16_t) {
  DrawButton(zone::StopButton, button_style::Pressed);
  playback_.SkipRequested = true;
  return true;
}

void Player::ShutDown() {
  // The fade: ZOBRIK-MIDI takes the volume calls with or without an open device.
  for (int16_t level = 0; level >= -128; --level) {
    for (uint16_t channel = 0; channel < ChannelCount; ++channel) {
      // A silenced channel stays silent through the fade.
      midi_.MidiSetChannelVolume(channel, silenced(channel) ? MutingOffset : level);
    }
    UpdateDisplay();
  }
  // Closing waits for the fade so that its steps can still be heard; text mode comes last because
  // UpdateDisplay may draw on the panel until then.
  midi_.MidiClose();
  graphics_.SetVideoMode(platform::video_mode::Text80x25);
}

}  // namespace player
