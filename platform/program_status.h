#pragma once
// The statuses a run of PLOVEN ends with and the limits behind them, in one place for the program
// that raises them (the player and ZOBRIK-MIDI) and the host that tells them in words. A status is
// the number the exit line prints: 0 for a run that ended well, the player's and ZOBRIK-MIDI's own
// numbers below, and above LastProgramStatus DOS's error numbers (platform/firmware/dos_names.h).
// One number can mean different things at different steps (-1 is a bad line, a device that does
// not open or a song of format 2), so when its run ends the program tells the host which step
// raised the status, with the figures that explain it (RunStatus, sent on the host port).

#include <cstdint>
#include <string>

namespace platform::program {

// The longest response file, in bytes; a music file up to it is read into the image buffer, a
// longer one into a block of its own, as long as DOS can give one.
inline constexpr uint32_t MaxFileLength = 65'520;

// The statuses the player raises itself.
namespace status {
inline constexpr int16_t Ok = 0;
inline constexpr int16_t SongAlreadyEnded = 1;   // MidiPlay's answer for a song over at its start
inline constexpr int16_t BadLine = -1;           // "@" not first, empty line, options without /D
inline constexpr int16_t BadFileLength = -3;     // empty, or longer than memory or MaxFileLength
inline constexpr int16_t NoDeviceOption = -98;   // nothing named a device to play on
inline constexpr int16_t NoGraphicsAdapter = 4;  // neither a VGA nor an EGA
inline constexpr int16_t OutOfMemory = 8;        // DOS could not give the player its buffers
inline constexpr int16_t BadBank = 5;            // a /B file is no whole bank PLOVEN reads
}  // namespace status

// ZOBRIK-MIDI's loader's answers, which MidiPlay returns for a song it refuses.
namespace load_status {
inline constexpr int16_t Loaded = 0;
inline constexpr int16_t UnsupportedFormat = -1;  // SMF format above 1
inline constexpr int16_t TimeCodeDivision = -3;   // SMF division with bit 15 set
inline constexpr int16_t NotMusic = -4;  // neither "MT" nor "CT", a CMF rate of 0, or a cut header
}  // namespace load_status

// The highest status of the program's own; above it a status is a DOS error, a file problem.
inline constexpr int16_t LastProgramStatus = 10;
constexpr bool isFileProblem(int16_t status) {
  return status > LastProgramStatus;
}

// The step of the run that raised its status.
enum class StatusSource : uint8_t {
  Player = 0,      // the player's own checks: the line, the play list, the adapter, its memory
  FileRead = 1,    // LoadFile: DOS, or the file's length
  DeviceOpen = 2,  // MidiOpen and MidiCloseAtExit
  SongLoad = 3,    // MidiPlay: ZOBRIK-MIDI's loader, or a song over at its start
  BankRead = 4,    // the /B file: DOS, its length, or its reader's refusal
};

// What the program tells the host of its run's status when the run ends.
struct RunStatus {
  int16_t status = 0;
  StatusSource source = StatusSource::Player;
  int16_t device = -1;       // the /D value last asked for; -1: none
  uint32_t fileLength = 0;   // FileRead: the length in bytes the file was refused with
  uint32_t longestFile = 0;  // FileRead: the longest file of its kind that would have been read
  // SongLoad: the song's format and track count as the loader read them.
  uint16_t format = 0;
  uint16_t trackCount = 0;
  std::string fileName;  // the entry (or line) the status concerns, as the exit line names it
  // Not 0: the list played to its end past this many entries whose songs could not be played (an
  // entry skipped in each pass it came up in counts each time); the status and the figures are
  // the first one's.
  uint16_t skippedEntries = 0;

  bool operator==(const RunStatus&) const = default;
};

}  // namespace platform::program
