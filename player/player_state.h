#pragma once
// The player's state, by concern: the run, the play list and its options, playback, the panel and
// the live display's shown values, input. The Player owns one of each, private to it; a test or
// the program's composition reads them through Player::view().

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "graphics/graphics_types.h"
#include "midi/midi_info.h"
#include "platform/far_pointer.h"
#include "platform/program_status.h"

namespace player {

inline constexpr int PlayListSize = 128;
inline constexpr int ChannelCount = 16;
inline constexpr int16_t NoChannel = -1;

// The run as a whole, and the player's buffers in machine memory.
struct RunState {
  int16_t Status = 0;    // status::Ok; the run ends when it is no longer
  std::string FileName;  // the file a file problem names in the exit message
  // The step that raised Status and the length a file was refused with, for the host. Noted where
  // a step fails; a failure ends the run, so they are the run's, unless the list skips the entry
  // (which clears them again).
  platform::program::StatusSource RaisedBy = platform::program::StatusSource::Player;
  uint32_t RefusedLength = 0;
  uint32_t LongestFile = 0;  // with RefusedLength: the longest file of its kind that is read
  std::string BankFile;      // the /B file read last
  std::string BankProblem;   // what is wrong with it, for a BadBank status
  // A list of several entries goes on past an entry whose song cannot be played; the first such
  // entry's status, as the host was told it, becomes the run's when the list has played to its
  // end (StatusOfSkippedEntry then set).
  std::optional<platform::program::RunStatus> FirstSkipped;
  uint16_t SkippedEntries = 0;
  bool StatusOfSkippedEntry = false;

  // The file the run's status concerns: the bank file when reading it failed.
  const std::string& reportedFile() const {
    return RaisedBy == platform::program::StatusSource::BankRead ? BankFile : FileName;
  }
  uint16_t ImageSegment = 0;  // ImageBuffer: 8 blocks of 8192 bytes
  // A music file longer than ImageBuffer is read into a block of its own, from DOS, kept until the
  // next file is read; 0 while the file in ImageBuffer plays.
  uint16_t SongSegment = 0;
  uint16_t ZoneTableSegment = 0;  // ZoneTable: 70 ZoneRecords
  uint16_t ParameterSegment = 0;  // the device parameter word given to MidiOpen
};

// The play list and the options of the entry being parsed or played.
struct PlayListState {
  std::array<std::string, PlayListSize> PlayList;  // entries 1..ListCount at 0..ListCount-1
  int16_t ListCount = 0;
  int16_t ListIndex = 0;
  int16_t Device = -1;
  int16_t PatchMap = -1;
  int16_t FixedPrograms = -1;
  int16_t PercussionArg = 0;
  int16_t LoopCount = 1;
  int16_t RepeatCount = 0;
  int16_t BoostSteps = -1;
  int16_t SkippedThisPass = 0;  // entries of this pass through the list that were skipped
  std::string BankName;         // the /B file's name without its path, while PatchMap is the bank's
  platform::FarPtr PatchTable{};
  uint16_t PatchRecordSize = 0;
};

// The song in the image buffer and how it plays.
struct PlaybackState {
  bool Playing = false;
  bool SkipRequested = false;
  bool Paused = false;
  std::array<int16_t, ChannelCount> ChannelVolume{};
  std::array<int16_t, ChannelCount> ChannelTranspose{};
  bool ResetMode = false;  // the right button walks a slider back to 0
  // A muted channel, and while a channel is soloed every other one, is held at the muting offset;
  // its slider keeps its value, which it gets back when it is heard again.
  std::array<bool, ChannelCount> ChannelMuted{};
  int16_t SoloChannel = NoChannel;
  // A song that played to its end rings on, its held notes released, for this many BIOS ticks
  // from the tick count's low byte at `RingStart`, before the end-of-song step silences the card.
  bool Ringing = false;
  uint8_t RingStart = 0;
  uint16_t RingTicks = 0;
  int32_t SongLength = 0;
  uint32_t ImageLength = 0;  // bytes of the music file read, in ImageBuffer or the song's block
  std::string NowPlaying;    // the name the file read was started by
  midi::MidiInfo Info{};     // the copy of ZOBRIK-MIDI's info block
  // The device the last /D opened, for entries that name none; -1 before the first open.
  int16_t OpenedDevice = -1;
  bool ExitHookRegistered = false;
};

// The panel and the values the live display shows; those at NotShown are drawn on the first pass
// that plays.
struct DisplayState {
  struct NeedleOffset {
    int16_t dx = 0;
    int16_t dy = 0;
  };
  static constexpr uint8_t NoProgram = 255;
  static constexpr int32_t NotShown = -99;
  static constexpr int32_t NothingShown = INT32_MIN;  // no time is ever this

  graphics::WindowRect FullScreen{0, 0, 640, 480};  // DrawPanel keeps the window here meanwhile
  std::array<NeedleOffset, 128> NeedleTable{};
  bool ScreenReady = false;  // the panel is drawn: the live display may draw on it
  bool TitleFramed = false;
  bool SecondTitleNext = false;

  int32_t ShownSeconds = 0;
  // What the time was last worked out from, and the shown time then: the same again gives the
  // same time, so a pass in which the song has not moved works nothing out.
  struct TimeSource {
    uint32_t position = 0;
    uint16_t division = 0;
    uint32_t tempo = 0;
    int32_t length = 0;
    bool countingUp = false;
    int32_t seconds = NothingShown;
    bool operator==(const TimeSource&) const = default;
  };
  TimeSource ShownTimeSource;
  int16_t TitleCounter = 0;
  std::array<uint8_t, ChannelCount> ShownProgram{};
  int32_t ShownPercussionName = NotShown;  // in the name list
  int32_t ShownDevice = NotShown;
  int32_t ShownMap = NotShown;
  std::string ShownBank;  // the bank file named while the map is a bank's
  int32_t ShownFlags = NotShown;
  int32_t ShownPercussionMap = NotShown;
  int32_t ShownFormat = NotShown;
  uint32_t ShownTempo = 0;
  int32_t ShownTracks = 0;
  int32_t ShownLoop = 0;
  int32_t ShownRepeat = 0;
  uint32_t ShownPosition = 0;
  // The tempo and division the host was told last with a position; none since the entry started,
  // as the host forgets them with each entry.
  struct Pace {
    uint32_t tempo = 0;
    uint16_t division = 0;
    bool operator==(const Pace&) const = default;
  };
  std::optional<Pace> ToldPace;
  std::array<int, ChannelCount> MeterLevel{};
};

// Keyboard, mouse and screen mode.
struct InputState {
  bool TimeMode = false;  // false: remaining time, true: elapsed time
  bool MousePresent = false;
  bool EgaScrolled = false;
  uint8_t VideoModeInUse = 0;  // 18 on a VGA, 16 on an EGA, 0 before the screen is set up
};

}  // namespace player
