#pragma once
// DOS file names on the host's file system. A DOS name arrives upper-cased with backslashes; it is
// found on the host case-insensitively, one component at a time, with "\" and "/" the same
// separator. As a DOS emulator mounts folders, each drive reaches only its own host folder: C: is
// the root folder (a name without a drive is on C:, from its current directory), D: and on are the
// folders the host mounted; a leading separator starts at the drive's root, ".." stops there, and
// a drive nobody mounted is a path not found. A name the host command line gave is the host file
// it named, whatever else differs from it in case.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Error numbers of failed file operations: all above 10, so the player names the file.
namespace dos_error {
inline constexpr int16_t None = 0;
inline constexpr int16_t AmbiguousName = 52;  // two host files match it, in different cases
inline constexpr int16_t FileNotFound = 53;
inline constexpr int16_t NotARegularFile = 54;  // a FIFO, a device or a socket
inline constexpr int16_t DeviceIo = 57;         // a read that failed
inline constexpr int16_t BadFileName = 64;
inline constexpr int16_t PathFileAccess = 75;  // a folder where a file was asked for, or no access
inline constexpr int16_t PathNotFound = 76;
}  // namespace dos_error

// Where DOS names lead on the host.
struct DosFolders {
  static constexpr char RootDrive = 'C';
  std::filesystem::path root;              // C:'s folder; empty: the current directory
  std::filesystem::path currentDirectory;  // within C:; empty: the host process's
  // Host folders mounted as drives: "D:NAME" is NAME in drives['D'].
  std::map<char, std::filesystem::path> drives;
  // Host files the command line named, by the upper-cased DOS name the program asks for.
  std::map<std::string, std::filesystem::path> namedFiles;
};

struct ResolvedName {
  int16_t error = dos_error::None;
  std::filesystem::path hostPath;
  std::vector<std::filesystem::path> matches;  // for AmbiguousName: the host files that match
};

// Finds the host file for `dosName`; it is not opened, so it may be any kind of file.
ResolvedName resolveDosName(std::string_view dosName, const DosFolders& folders);

// The host folder drive `letter` reaches; nothing when no folder is mounted as that drive.
std::optional<std::filesystem::path> driveFolder(const DosFolders& folders, char letter);

// `name` upper-cased as the program upper-cases its lines (letters a-z only).
std::string dosUpperCase(std::string_view name);

}  // namespace platform
