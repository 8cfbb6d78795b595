#pragma once
// DOS file names on the host's file system. A DOS name arrives upper-cased with backslashes; it is
// found on the host case-insensitively, one component at a time, with "\" and "/" the same
// separator, a leading separator rooted at the host root and a drive prefix ignored.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace platform {

// Error numbers of failed file operations: all above 10, so the player names the file.
namespace dos_error {
inline constexpr int16_t None = 0;
inline constexpr int16_t FileNotFound = 53;
inline constexpr int16_t DeviceIo = 57;  // a read that failed
inline constexpr int16_t BadFileName = 64;
inline constexpr int16_t PathFileAccess = 75;  // a folder where a file was asked for
inline constexpr int16_t PathNotFound = 76;
}  // namespace dos_error

struct ResolvedName {
  int16_t error = dos_error::None;
  std::filesystem::path hostPath;
};

// Finds the host file for `dosName`, relative names from `currentDirectory`, rooted ones at `root`.
ResolvedName resolveDosName(std::string_view dosName, const std::filesystem::path& root,
                            const std::filesystem::path& currentDirectory);

}  // namespace platform
