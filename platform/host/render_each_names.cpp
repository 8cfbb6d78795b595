/*
 * Turns the lines of a play list into output file names that do not collide. outputNames() walks
 * the entries in order and asks songName() for each base name, then puts the extension on and
 * looks the result up in a set of the names given so far. The set holds names folded to lower
 * case, while the returned names keep their case.
 */
#include "platform/host/render_each_names.h"

#include <set>

namespace platform::host {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Only A to Z change, whatever the locale; other bytes pass as they are.
std::string foldedCase(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace

// `C:\MUSIC\Tune.v2.mid /x ; note` loses its comment, then its options and outer blanks, then the
// folders, and last ".mid", which leaves "Tune.v2".
std::string songName(std::string_view entryLine) {
  // The player's own rules for the name part: a ";" after the first character starts a comment,
  // and the options begin at the first "/".
  if (const size_t semicolon = entryLine.find(';');
      semicolon != std::string_view::npos && semicolon >= 1) {
    entryLine = entryLine.substr(0, semicolon);
  }
  std::string_view name = trimmed(entryLine.substr(0, entryLine.find('/')));
  if (const size_t folder = name.find_last_of("\\:"); folder != std::string_view::npos) {
    name = name.substr(folder + 1);
  }
  // A dot in first place starts no extension: ".mid" keeps its name instead of becoming empty.
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  std::string song;
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and turn
  // into "_" too.
  for (const char c : name) song += static_cast<unsigned char>(c) < 0x20 ? '_' : c;
  // A name of dots alone would be a folder, not a file.
  if (song.find_first_not_of('.') == std::string::npos) song.clear();
  return song;
}

std::vector<std::string> outputNames(const std::vector<std::string>& entries,
                                     std::string_view extension) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (size_t index = 0; index < entries.size(); ++index) {
    std::string base = songName(entries[index]);
    if (base.empty()) base = "entry-" + std::to_string(index + 1);
    std::string name = base + std::string(extension);
    // The whole candidate is looked up again each round, as a suffixed name can be taken too: "a",
    // "A", "a-2" become "a", "A-2", "a-2-2".
    for (int suffix = 2; taken.contains(foldedCase(name)); ++suffix) {
      name = base + "-" + std::to_string(suffix) + std::string(extension);
    }
    taken.insert(foldedCase(name));
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace platform::host
