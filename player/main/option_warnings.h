#pragma once
// What the program will make of a line's options that its writer probably did not mean: the
// program takes them as it always has, one character at a time, and the host says before the run
// what it will do with the ones that look like slips (no map, an unknown map, a value wider than
// the program reads). Each warning is one sentence, without the "ploven: " of the host's lines.

#include <string>
#include <string_view>
#include <vector>

namespace player {

struct WarnedEntry {
  std::string line;      // as the response file holds it
  bool cmfSong = false;  // a CMF song brings its own instruments: no map is needed
};

// The warnings for one line: `line` as the program parses it (the command tail, or an entry of a
// response file); `cmfSong` for the song it names.
std::vector<std::string> lineWarnings(std::string_view line, bool cmfSong);

// The warnings of a run: the command tail's, then those of the entries of its response file
// `listName` (empty for a song's line), each warning told once with the entries it concerns.
std::vector<std::string> runWarnings(std::string_view commandLine, bool cmfSong,
                                     std::string_view listName,
                                     const std::vector<WarnedEntry>& entries);

}  // namespace player
