#pragma once
// The player, PLOVEN's main module: command line and play list, the main loop and its dispatch,
// playback control, keyboard and mouse input, the panel with its live display and the about box.
// One Player per program; its state (player_state.h) is private to it, grouped by concern, and
// open to reading through view(). Its methods are the module's routines, one concern per unit:
//   command_line.cpp   ParseEntry, LoadFile
//   run.cpp            start-up, main loop with its dispatch, shut-down
//   playback.cpp       OpenDevice, StartEntry, StartFile, ScanSongLength, the end-of-song step
//                      with the advance through the list and its skipped entries,
//                      TogglePause, SkipAhead, AdjustVolume, AdjustTranspose, the jump back,
//                      mute and solo
//   input.cpp          ReadKey, MouseCall, PollMouse, the waits, the zones, the EGA scroll
//   panel.cpp          SetupScreen and the panel's boxes, buttons and texts
//   live_display.cpp   UpdateDisplay
//   about_box.cpp      ShowAbout

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/graphics_types.h"
#include "midi/midi_info.h"
#include "platform/far_pointer.h"
#include "platform/program_status.h"
#include "player/player_state.h"
#include "player/zone_table.h"

namespace platform {
class Machine;
struct HostMessage;
enum class EntryStart : uint8_t;
}  // namespace platform
namespace midi {
class Library;
}
namespace adlib {
class Driver;
}
namespace graphics {
class Graphics;
}

namespace player {

inline constexpr size_t EntryWidth = 80;  // a play-list entry and the parse's work field
using platform::program::MaxFileLength;
inline constexpr uint32_t ImageBlockSize = 8192;
inline constexpr uint32_t ParagraphBytes = 16;
constexpr uint32_t Paragraphs(uint32_t bytes) {
  return (bytes + ParagraphBytes - 1) / ParagraphBytes;
}
inline constexpr uint32_t ImageBufferSize = 65536;
// The about box's buffer for the screen under it (SaveImage's format), which must still fit while
// a song read into a block of its own plays.
inline constexpr uint32_t AboutBufferBytes = 32001 * 2;
inline constexpr int16_t EndlessCount = 32767;  // /R0: loop or repeat for ever
inline constexpr int16_t MutingOffset = -128;   // the volume offset that silences a channel
// The longest a song that played to its end rings on before the card is silenced.
inline constexpr uint32_t LongestRingMilliseconds = 2000;

// The statuses the player raises itself (platform/program_status.h); the others come from
// ZOBRIK-MIDI and DOS.
namespace status = platform::program::status;

enum class FileKind { ResponseFile = 0, MusicFile = 1 };

// The name part ParseEntry takes from a line: upper-cased, before its comment and its first "/",
// within the work field, without trailing blanks.
std::string EntryName(std::string_view line);

// The register record of a mouse driver call.
struct MouseRegs {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
};

class Player {
 public:
  Player(platform::Machine& machine, midi::Library& midi, adlib::Driver& adlib,
         graphics::Graphics& graphics);
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  ~Player();

  // Start-up, the main loop while Status is 0, then the shut-down up to text mode. Returns Status;
  // the caller prints the exit message and ends the process.
  int16_t Run();

  // Routines a test may call one by one; each works through the machine as the main loop's call
  // does.
  int16_t ParseEntry(std::string& text);
  int16_t LoadFile(std::string_view name, FileKind kind);
  void AdjustVolume(uint16_t code);
  void AdjustTranspose(uint16_t code);
  // The song in play started again and skipped silently to `target` (a tick), so that everything
  // there is as playing to it leaves it; the notes sounding are released and silenced first.
  void jumpTo(uint32_t target);
  // Mute and solo: the same call again takes it back. Each sends the volume offsets they change at
  // once, as a slider step does (while paused the resume sends them).
  void toggleMute(uint16_t channel);
  void toggleSolo(uint16_t channel);
  // Whether the channel is held silent by a mute or another channel's solo.
  bool silenced(uint16_t channel) const;
  // The offset the channel is heard at: its slider's, or the muting offset while silenced.
  int16_t heardVolume(uint16_t channel) const;
  uint16_t ReadKey(bool wait);
  void MouseCall(uint16_t function, const MouseRegs& in, MouseRegs& out);
  uint16_t PollMouse();
  void WaitTicks(uint16_t ticks);
  void SetupZones();
  // An empty text becomes "?" (in `text` too); a leading "~" selects the small alphabet.
  std::string PrepareText(std::string& text);
  int16_t CenterOffset(std::string_view text, int16_t boxWidth);
  void DrawNowPlaying(std::string_view name);
  // Shows the title box's other line.
  void DrawTitle();

  // Where the music file read lies in machine memory, in the image buffer or the song's block:
  // what MidiPlay receives.
  platform::FarPtr ImageAddress() const {
    return {0, run_.SongSegment != 0 ? run_.SongSegment : run_.ImageSegment};
  }
  // The longest music file that can be read now: what DOS can give beside the about box's buffer,
  // and never less than the image buffer holds.
  uint32_t LongestMusicFile() const;

  // What a test or the program's composition may read of the player's state.
  struct View {
    const RunState& run;
    const PlayListState& list;
    const PlaybackState& playback;
    const DisplayState& display;
    const InputState& input;
  };
  View view() const { return {run_, list_, playback_, display_, input_}; }

 private:
  // Playback control.
  int16_t OpenDevice();
  int16_t StartEntry();
  int16_t StartFile(std::string_view name);
  int16_t ScanSongLength();
  // The end-of-song step of the main loop; false when the loop ends (the list is done or Status
  // is no longer 0).
  bool EndOfSong();
  // Goes on to the next entry of the list (or the first again for the list's /R) and starts it,
  // past entries whose songs cannot be played; false when the list is done or a failure ends the
  // run.
  bool PlayNextEntry();
  // In a list of several entries, an entry whose song could not be read or was refused is told to
  // the host and passed over: true, the status 0 again. False for a single song or a failure of
  // the line itself, which end the run.
  bool SkipUnplayableEntry();
  // A list of several entries goes on past an entry whose song cannot be played.
  bool SkipsUnplayableEntries() const { return list_.ListCount > 1; }
  // A run that would end well after skipping entries ends with the first one's status.
  void TakeFirstSkippedStatus();
  // Whether the end-of-song step is due: at once for Esc, for a loop and on a device that does
  // not ring out; on one that does, after the ring of its last notes for a song that played to
  // its end.
  bool EndOfSongDue();
  void TogglePause();
  void SkipAhead();
  // Four quarter notes back from the event due next; the song's start when it is nearer.
  void skipBack();

  // Keyboard and mouse.
  void WaitMouseRelease();
  void DrawZoneButton(int16_t code);
  void ToggleEgaScroll();
  ZoneRecord Zone(int index) const;

  // The panel.
  bool SetupScreen();
  void DrawPanel(int16_t x, int16_t y, int16_t w, int16_t h, int16_t bevel, int16_t density,
                 int16_t colourA, int16_t colourB);
  void DrawButton(int16_t x, int16_t y, int16_t w, int16_t h, int16_t style);
  void DrawButton(const ZoneRecord& zone, int16_t style);
  void DrawNameList(int16_t mode);
  void DrawInfoPanel();
  void DrawControls();
  // The channel's number over its volume slider, in the colour of its mute and solo.
  void DrawChannelLabel(int channel);
  void DrawMeters();

  // Live display.
  void UpdateDisplay();

  // The about box.
  void ShowAbout();

  struct DispatchRule;
  static const std::array<DispatchRule, 14> DispatchTable;

  bool StartUp();
  void MainLoop();
  // One action for `code`; false when the main loop is to end at once.
  bool Dispatch(uint16_t code);
  bool OnEnter(uint16_t code);
  bool OnSpace(uint16_t code);
  bool OnScrollKey(uint16_t code);
  bool OnSkipKey(uint16_t code);
  bool OnBackKey(uint16_t code);
  bool OnRestartKey(uint16_t code);
  bool OnAltX(uint16_t code);
  bool OnF1(uint16_t code);
  bool OnVolumeZone(uint16_t code);
  bool OnTransposeZone(uint16_t code);
  bool OnTimeStrip(uint16_t code);
  bool OnChannelZone(uint16_t code);
  bool OnEscape(uint16_t code);
  void ShutDown();
  // Where songs start and end and how the run ended, for the host: written to the host port.
  void TellHost(const platform::HostMessage& message);
  // The entry now playing, started anew or again from its start (a loop).
  void tellEntryStart(platform::EntryStart start);
  // The song's position, after its pace whenever that is not what the host was told last.
  void tellPosition();
  // `result`; when it is a failure, noted as raised by `source`.
  int16_t raisedBy(platform::program::StatusSource source, int16_t result);
  // The run's status as the host is told it.
  platform::program::RunStatus runStatus() const;
  // A play-list entry after the first that named no device plays on the one opened last.
  int16_t ReopenLastDevice();
  // One volume or transposition step, and in reset mode the walk back to 0.
  struct Slider;
  void StepSlider(const Slider& slider, uint16_t code, std::array<int16_t, ChannelCount>& values);

  int16_t LoadResponseFile(std::string_view name);
  int16_t LoadMusicFile(std::string_view name);
  // Reads the open file in blocks of ImageBlockSize into `capacity` bytes from `start` on.
  int16_t ReadImage(int handle, uint16_t start, uint32_t capacity);
  void ReleaseSongBlock();
  // Reads the /B file `name` through DOS and installs its bank as map 2; a file that is no whole
  // bank is refused with BadBank and its problem.
  int16_t LoadBankFile(std::string_view name);

  void HideCursor();
  void ShowCursor();
  void DrawFrame(int16_t x, int16_t y, int16_t x2, int16_t y2, int16_t light, int16_t dark);
  int16_t DrawPreparedText(int16_t mode, std::string text, int16_t x, int16_t y, int16_t fg,
                           int16_t bg, int16_t advance);
  std::string LoopText() const;
  std::string RepeatText() const;
  struct MeterOrigin {
    int16_t x;
    int16_t y;
  };
  static MeterOrigin Meter(int channel);
  // The needle's line from its pivot to its tip at `level`.
  graphics::LineEnds needleEnds(int channel, int level);
  void DrawNeedle(int channel, int level);
  // The needle drawn out at `from` and in at `to`; nothing where both levels put its tip on the
  // same spot, as the two XOR lines would cancel.
  void moveNeedle(int channel, int from, int to);
  void FillNeedleTable();
  void DrawDisplayText(std::string text, int16_t x, int16_t y, int16_t advance, bool hidden);
  std::string PatchName(uint8_t program) const;
  // What the map box names: the built-in map, or the bank file the map comes from.
  std::string MapName() const;
  void UpdateTimeAndNames();
  void UpdateMeters();

  platform::Machine& machine_;
  midi::Library& midi_;
  adlib::Driver& adlib_;
  graphics::Graphics& graphics_;

  RunState run_;
  PlayListState list_;
  PlaybackState playback_;
  DisplayState display_;
  InputState input_;
};

}  // namespace player
