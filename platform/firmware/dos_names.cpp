/*
 * Turns a DOS file name into a host path without opening the file. resolveDosName tries the names
 * the host listed first, then picks the drive's folder and walks the name's components down from
 * it, while findEntry matches each one against the real directory. The path built so far is the
 * only state of the walk, and the first component that fails decides the error code.
 */
#include "platform/firmware/dos_names.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>

namespace platform {

namespace {

namespace fs = std::filesystem;

// The unsigned value matters: where char is signed, a byte from 80h up would be negative and be
// refused as a control character.
bool isBadNameCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || c == '*' || c == '?' || c == '<' || c == '>' || c == '|' || c == '"';
}

std::vector<std::string> splitComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(std::move(current));
      // A moved-from string has no guaranteed content, so it is emptied before the next component.
      // Runs of separators leave no empty parts: "A//B\C" gives A, B, C.
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

enum class Lookup { Found, Missing, Ambiguous };

// The entry of `folder` named `component`: the one spelled so, else the only one that matches it
// in another case; two of those leave the choice to no one.
Lookup findEntry(const fs::path& folder, const std::string& component, fs::path& found,
                 std::vector<fs::path>& matches) {
  std::error_code error;
  // The entry itself is examined, not what it links to, so a link whose target is gone still
  // counts as found.
  if (fs::symlink_status(folder / component, error).type() != fs::file_type::not_found && !error) {
    found = folder / component;
    return Lookup::Found;
  }
  matches.clear();
  const std::string wanted = dosUpperCase(component);
  // A folder that cannot be listed ends the loop without throwing; with no match by then, the
  // component is Missing.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (dosUpperCase(it->path().filename().string()) == wanted) matches.push_back(it->path());
  }
  if (matches.empty()) return Lookup::Missing;
  if (matches.size() > 1) {
    // Directory order is unspecified; sorting makes the reported list repeatable.
    std::sort(matches.begin(), matches.end());
    return Lookup::Ambiguous;
  }
  found = matches.front();
  matches.clear();
  return Lookup::Found;
}

fs::path withoutTrailingSeparator(const fs::path& folder) {
  fs::path normal = folder.lexically_normal();
  // "games/" normalises to a path with an empty file name, which parent_path drops; "/" has no
  // relative part and stays. resolveDosName compares paths for equality, so both spellings must
  // come out alike.
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

}  // namespace

std::optional<fs::path> driveFolder(const DosFolders& folders, char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  // C: is settled here, so an entry for 'C' in `drives` is never consulted.
  if (letter == DosFolders::RootDrive) {
    return folders.root.empty() ? folders.currentDirectory : folders.root;
  }
  const auto drive = folders.drives.find(letter);
  if (drive == folders.drives.end()) return std::nullopt;
  return drive->second;
}

std::string dosUpperCase(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

ResolvedName resolveDosName(std::string_view dosName, const DosFolders& folders) {
  // The whole name is the key, drive and folders included, and a hit skips every later check, even
  // whether the host file exists.
  if (const auto named = folders.namedFiles.find(dosUpperCase(dosName));
      named != folders.namedFiles.end()) {
    return {dos_error::None, named->second, {}};
  }
  std::string_view name = dosName;
  char letter = DosFolders::RootDrive;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    name.remove_prefix(2);
  }
  const std::optional<fs::path> mounted = driveFolder(folders, letter);
  if (!mounted) return {dos_error::PathNotFound, {}, {}};
  const fs::path floor = withoutTrailingSeparator(*mounted);
  const bool onRootDrive = letter == DosFolders::RootDrive;
  if (name.empty()) return {dos_error::BadFileName, {}, {}};
  for (char c : name) {
    if (isBadNameCharacter(c)) return {dos_error::BadFileName, {}, {}};
  }
  const bool rooted = name.front() == '\\' || name.front() == '/';
  const std::vector<std::string> parts = splitComponents(name);
  if (parts.empty()) return {dos_error::BadFileName, {}, {}};

  // A mounted drive's current directory is its root; C:'s is the current directory when that lies
  // within it.
  fs::path at = floor;
  if (onRootDrive && !rooted) {
    const fs::path current = withoutTrailingSeparator(folders.currentDirectory);
    // With floor /dos, current /dos/games gives "games" and is used; /home gives "../home" and the
    // walk starts at the floor.
    const fs::path below = current.lexically_relative(floor);
    if (!below.empty() && *below.begin() != "..") at = current;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string& part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (at != floor) at = at.parent_path();
      continue;
    }
    fs::path next;
    std::vector<fs::path> matches;
    switch (findEntry(at, part, next, matches)) {
      case Lookup::Found:
        break;
      case Lookup::Missing:
        // Only a missing last component is a missing file; in "A\B\F.TXT" a missing B is a bad
        // path.
        return {last ? dos_error::FileNotFound : dos_error::PathNotFound, {}, {}};
      case Lookup::Ambiguous:
        return {dos_error::AmbiguousName, {}, std::move(matches)};
    }
    std::error_code error;
    if (!last && !fs::is_directory(next, error)) return {dos_error::PathNotFound, {}, {}};
    at = next;
  }
  std::error_code error;
  // Names such as "." or ".." pass the loop without a lookup and end on a folder, so the check has
  // to come after it.
  if (fs::is_directory(at, error)) return {dos_error::PathFileAccess, {}, {}};
  return {dos_error::None, at, {}};
}

}  // namespace platform
