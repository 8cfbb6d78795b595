#pragma once
// Host files handed to the DOS program as a DOS emulator hands them over: a host file named on
// the command line (or in a response file named there) reaches the program as its own name, after
// a drive letter mounted on its folder unless it lies in the current directory, so a line with
// any host path keeps its options within the program's 79 characters. The DOS layer learns which
// host file each such name is, so the file named is the one opened. Two or more files before the
// options become a list the host writes, each entry with those options. A response file's names
// are looked for in its own folder first, then (by the program) in the current one. A host path
// that names no file to read is handed over all the same, so that the program fails to open it
// as it fails for a DOS name (and skips it in a list), and the host can say what is wrong with it.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/firmware/dos_names.h"

namespace platform::host {

// The longest line the program reads whole: its 80-character field ends with a terminator.
inline constexpr size_t ProgramLineLength = 79;
inline constexpr size_t MaxListedFiles = 128;
// The DOS name of the list the host writes for several files.
inline constexpr const char* FileListName = "PLOVEN.RSP";

struct HandedOver {
  std::string commandTail;  // as the program receives it
  DosFolders folders;       // root and current directory unset: the DOS's defaults
  // Text files the host wrote for the program, by DOS name (the list of several files, or a
  // response file with its host paths mapped).
  std::map<std::string, std::string> writtenFiles;
  // The names as the user gave them, by the upper-cased DOS name the program was handed.
  std::map<std::string, std::string> userNames;
  // For a host path handed over that names no file to read, by the same DOS name: what is wrong
  // with it, in one line that names it as the user typed it.
  std::map<std::string, std::string> hostProblems;
  // The folder of the response file named, when it is not the current one: its lines' names are
  // looked for there first.
  std::filesystem::path listFolder;
  bool listOfNamedFiles = false;  // the tail names the list the host wrote for several files
  std::string error;              // not empty: the line is refused before the program starts
};

// `words`: the command line after the host options; `currentDirectory`: the host's.
HandedOver handOverHostFiles(const std::vector<std::string>& words,
                             const std::filesystem::path& currentDirectory);

// `line` (a play-list entry) with a name the host handed over turned back into its host path, for
// a run of its own that hands it over again.
std::string hostLine(const HandedOver& handed, std::string_view line);

// The host path of the song `line` (a play-list entry) names, when the host handed it over.
std::optional<std::string> hostSongPath(const HandedOver& handed, std::string_view line);

// An option of the program's lines (/D1, /MGM, /P15, ...): never looked up as a path.
bool isOptionWord(std::string_view word);

// A bank option, "/b" and a file name: the name is handed over as a song's is, so a host path
// after /b reaches the program as a DOS name.
bool isBankWord(std::string_view word);

}  // namespace platform::host
