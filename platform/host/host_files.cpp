#include "platform/host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>

namespace platform::host {

namespace {

namespace fs = std::filesystem;

constexpr size_t LongestResponseFile = 65'520;
constexpr size_t LongestFileName = 255;  // NAME_MAX of the host's file systems
constexpr char TextEndOfFile = 0x1A;

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view withoutLeadingBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  return text;
}

// What the program keeps of a line: the text before a ";" that is not its first character,
// without blanks around it.
std::string_view lineContent(std::string_view line) {
  line = withoutLeadingBlanks(line);
  const size_t semicolon = line.find(';');
  if (semicolon != std::string_view::npos && semicolon >= 1) line = line.substr(0, semicolon);
  return withoutTrailingBlanks(line);
}

// A DOS name can hold neither the program's comment mark nor its response-file mark.
std::optional<char> unusableCharacter(std::string_view name) {
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ';' || c == '@' || u < 0x20 || c == '*' || c == '?' || c == '<' || c == '>' ||
        c == '|' || c == '"') {
      return c;
    }
  }
  return std::nullopt;
}

// The host file `typed` names, if it is one (any kind but a folder): as spelled, else (with
// `anyCase`) as the DOS layer would find it in another case.
std::optional<fs::path> existingFile(const std::string& typed, const fs::path& currentDirectory,
                                     bool anyCase) {
  if (typed.empty() || isOptionWord(typed)) return std::nullopt;
  std::error_code error;
  const fs::path path = fs::absolute(currentDirectory / typed, error).lexically_normal();
  const fs::file_status status = fs::status(path, error);
  if (!error && fs::exists(status)) {
    if (fs::is_directory(status)) return std::nullopt;
    return path;
  }
  if (!anyCase) return std::nullopt;
  DosFolders folders;
  folders.currentDirectory = currentDirectory;
  const ResolvedName resolved = resolveDosName(typed, folders);
  if (resolved.error != dos_error::None) return std::nullopt;
  return resolved.hostPath;
}

// The text of a response file as the program would read its lines, or nothing when the host
// leaves it to the program (not a regular file, empty or too long, unreadable).
std::optional<std::vector<std::string>> readResponseLines(const fs::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  struct stat about {};
  std::string bytes;
  if (::fstat(descriptor, &about) == 0 && S_ISREG(about.st_mode) && about.st_size > 0 &&
      static_cast<size_t>(about.st_size) <= LongestResponseFile) {
    bytes.resize(static_cast<size_t>(about.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(descriptor, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(descriptor);
  if (bytes.empty()) return std::nullopt;
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (const size_t end = text.find(TextEndOfFile); end != std::string_view::npos) {
    text = text.substr(0, end);
  }
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + (text.substr(end).starts_with("\r\n") ? 2 : 1));
  }
  return lines;
}

// A word that only a host path begins so: the program would take nothing before its first "/"
// (where its options begin) as the name, or a name it cannot mean ("." or "..").
bool isHostPath(std::string_view word) {
  const size_t slash = word.find('/');
  if (slash == std::string_view::npos || isOptionWord(word)) return false;
  const std::string_view before = word.substr(0, slash);
  return before.empty() || before == "." || before == ".." || before == "~";
}

// A word with a "/" that is a host path although it names no file: its first "/" starts no
// option (song.mid/d1 is the program's line, nosuchdir/song.mid a path).
bool looksLikeHostPath(std::string_view word) {
  if (isHostPath(word)) return true;
  const size_t slash = word.find('/');
  if (slash == std::string_view::npos || isOptionWord(word) || isBankWord(word)) return false;
  const std::string_view after = word.substr(slash, word.find('/', slash + 1) - slash);
  if (isOptionWord(after)) return false;
  // A /b glued to a song's name (SONG.MID/BGENMIDI.OP2), as the program reads it.
  return !(isBankWord(after) && word.substr(0, slash).find('.') != std::string_view::npos);
}

// A name with a drive letter or from a root is the program's to find from its own drives.
bool isDriveOrRootName(std::string_view name) {
  return name.starts_with('\\') || (name.size() >= 2 && name[1] == ':');
}

// What is wrong with `path`, which `typed` names and which is no file to read: missing, a folder
// on its way missing, or a folder itself; `lookedIn` ends the line.
std::string problemOf(const std::string& typed, const fs::path& path, const fs::path& base,
                      const std::string& lookedIn) {
  std::error_code error;
  if (fs::is_directory(path, error)) {
    return typed + " is a folder, not a song file: name the songs in it (" +
           (typed.ends_with('/') ? typed : typed + "/") + "*.mid)";
  }
  // The first folder on the way that is missing, as the user spelled it.
  const fs::path spelled(typed);
  fs::path prefix;
  for (auto part = spelled.begin(); part != spelled.end() && std::next(part) != spelled.end();
       ++part) {
    prefix /= *part;
    const fs::file_status status = fs::status(base / prefix, error);
    if (fs::is_directory(status)) continue;
    if (fs::exists(status)) return typed + ": " + prefix.string() + " is no folder";
    return typed + ": the folder " + prefix.string() + " does not exist" + lookedIn;
  }
  return typed + ": no such file" + lookedIn;
}

std::string upperName(std::string_view name) {
  return dosUpperCase(name);
}

std::string joinWords(const std::vector<std::string>& words, size_t first) {
  std::string text;
  for (size_t i = first; i < words.size(); ++i) text += (i > first ? " " : "") + words[i];
  return text;
}

class Handover {
 public:
  explicit Handover(fs::path currentDirectory) : currentDirectory_(std::move(currentDirectory)) {
    std::error_code error;
    canonicalCurrent_ = fs::weakly_canonical(currentDirectory_, error);
  }

  // The DOS name the program gets for host file `path` (named `typed` by the user), registered
  // with the DOS layer; nothing when it cannot be handed over (the reason is in error()).
  std::optional<std::string> map(const std::string& typed, const fs::path& path) {
    const std::string name = path.filename().string();
    if (name.empty()) return fail("\"" + typed + "\" names no file");
    if (const std::optional<char> bad = unusableCharacter(name)) {
      return fail("\"" + typed + "\" cannot be handed to the program: a DOS name cannot hold " +
                  (*bad == ';' || *bad == '@' ? std::string("\"") + *bad + "\""
                                              : std::string("that character")) +
                  "; rename the file");
    }
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(path.parent_path(), error);
    std::vector<char>& letters = drivesOf_[folder];
    // In the current directory a name needs no drive; elsewhere (or where another named file has
    // the same DOS name) its folder is mounted, as often as names there collide.
    const bool here = folder == canonicalCurrent_;
    for (size_t attempt = 0;; ++attempt) {
      std::string dosName;
      if (here && attempt == 0) {
        dosName = name;
      } else {
        const size_t letterIndex = here ? attempt - 1 : attempt;
        if (letterIndex == letters.size()) {
          if (nextDrive_ > 'Z') {
            return fail(
                "the files named lie in more folders than DOS has drive letters (D: to Z:)");
          }
          letters.push_back(nextDrive_);
          result.folders.drives[nextDrive_] = folder;
          ++nextDrive_;
        }
        dosName = std::string(1, letters[letterIndex]) + ":" + name;
      }
      const std::string key = upperName(dosName);
      const auto taken = result.folders.namedFiles.find(key);
      if (taken == result.folders.namedFiles.end() || taken->second == path) {
        result.folders.namedFiles[key] = path;
        result.userNames[key] = typed;
        return dosName;
      }
    }
  }

  // A host path that names no file to read (none is there, or a folder), handed over all the
  // same: the program's open fails as it does for a DOS name, and the line it skips or ends the
  // run with says what is wrong with the path as the user typed it. Relative to `base`.
  std::optional<std::string> mapMissing(const std::string& typed, const fs::path& base,
                                        const std::string& lookedIn = "") {
    std::error_code error;
    fs::path path = fs::absolute(base / typed, error).lexically_normal();
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    // A file where a folder would be is a song with an option glued to it.
    for (fs::path folder = path.parent_path(); !folder.empty() && folder != folder.root_path();
         folder = folder.parent_path()) {
      if (fs::is_regular_file(folder, error)) {
        return fail("no file \"" + typed + "\": " + folder.string() +
                    " is a file, not a folder (an option needs a blank before it)");
      }
    }
    const std::optional<std::string> dosName = map(typed, path);
    if (dosName) result.hostProblems[upperName(*dosName)] = problemOf(typed, path, base, lookedIn);
    return dosName;
  }

  // The file a name of a line names: from the response file's own folder first (as spelled, else
  // in any case as DOS finds it), then as spelled from the current folder.
  std::optional<fs::path> findFile(const std::string& typed) const {
    if (!listFolder_.empty()) {
      if (std::optional<fs::path> file =
              existingFile(typed, listFolder_, /*anyCase=*/!isDriveOrRootName(typed))) {
        return file;
      }
    }
    return existingFile(typed, currentDirectory_, false);
  }

  // Where a relative name of a response file's line was looked for, to end a line about it.
  std::string lookedIn(const std::string& typed) const {
    if (listFolder_.empty() || fs::path(typed).is_absolute()) return "";
    return " (looked for in " + listFolder_.string() + " and then in " +
           currentDirectory_.string() + ")";
  }

  // An option word, or a bank option unless the word itself names a host file (a path such as
  // /build/song.mid).
  bool endsNames(const std::string& word) const {
    if (isOptionWord(word)) return true;
    return isBankWord(word) && !existingFile(word, currentDirectory_, false);
  }

  // `options` (a line's words after its name) with the host file after each /b handed over, the
  // words joined by single blanks; nothing when no /b named one. A path with blanks may come as
  // one word (quoted on the command line) or as several (in a response file's line).
  std::optional<std::string> mapBankWords(const std::vector<std::string>& options) {
    std::vector<std::string> mapped;
    bool changed = false;
    for (size_t at = 0; at < options.size(); ++at) {
      if (options[at].starts_with(';')) {
        mapped.insert(mapped.end(), options.begin() + static_cast<ptrdiff_t>(at), options.end());
        break;
      }
      if (!isBankWord(options[at])) {
        mapped.push_back(options[at]);
        continue;
      }
      std::string typed = options[at].substr(2);
      std::optional<fs::path> file;
      size_t last = at;
      for (;;) {
        file = findFile(typed);
        if (file || last + 1 == options.size() || isOptionWord(options[last + 1]) ||
            isBankWord(options[last + 1]) || options[last + 1].starts_with(';')) {
          break;
        }
        typed += " " + options[++last];
      }
      if (!file) {
        mapped.push_back(options[at]);
        continue;
      }
      // The program's /b name runs to the next blank.
      if (file->filename().string().find(' ') != std::string::npos) {
        return fail("\"" + typed + "\" cannot be handed to the program after /b: its name holds " +
                    "a blank; rename the file");
      }
      const std::optional<std::string> dosName = map(typed, *file);
      if (!dosName) return std::nullopt;
      mapped.push_back(options[at].substr(0, 2) + *dosName);
      changed = true;
      at = last;
    }
    if (!changed) return std::nullopt;
    return joinWords(mapped, 0);
  }
  std::optional<std::string> mapBankWords(std::string_view options) {
    std::vector<std::string> words;
    for (size_t at = 0; at < options.size();) {
      while (at < options.size() && isBlank(options[at])) ++at;
      const size_t begin = at;
      while (at < options.size() && !isBlank(options[at])) ++at;
      if (at > begin) words.emplace_back(options.substr(begin, at - begin));
    }
    const std::optional<std::string> mapped = mapBankWords(words);
    // The blank before the options stays.
    if (mapped && !options.empty() && isBlank(options.front())) return " " + *mapped;
    return mapped;
  }

  // The shortest run of `words` from `first` (before any option word or comment) whose text
  // joined by single blanks names a host file; 0 when none does. A shell splits an unquoted path
  // that holds blanks into such a run.
  size_t fileRun(const std::vector<std::string>& words, size_t first, fs::path& found) const {
    std::string joined;
    for (size_t last = first; last < words.size(); ++last) {
      if (endsNames(words[last]) || words[last].starts_with(';')) break;
      joined += (last > first ? " " : "") + words[last];
      // Words joined past the longest file name a folder holds name no file.
      const size_t slash = joined.rfind('/');
      if (joined.size() - (slash == std::string::npos ? 0 : slash + 1) > LongestFileName) break;
      if (const std::optional<fs::path> file =
              existingFile(joined, currentDirectory_, /*anyCase=*/last == first)) {
        found = *file;
        return last - first + 1;
      }
    }
    return 0;
  }

  // A response file's usable lines with their host paths mapped; its original text when nothing
  // changed.
  void mapResponseFile(const std::string& typed, const fs::path& path, const std::string& dosName) {
    const std::optional<std::vector<std::string>> lines = readResponseLines(path);
    if (!lines) return;
    // A list in a folder of its own finds its songs there first.
    std::error_code folderError;
    if (const fs::path folder = fs::weakly_canonical(path.parent_path(), folderError);
        !folderError && folder != canonicalCurrent_) {
      listFolder_ = folder;
      result.listFolder = folder;
    }
    for (const std::string& line : *lines) {
      if (line.find('\0') != std::string::npos) {
        fail(typed + " holds NUL bytes, so it is no list of songs (UTF-16 text? save it as ASCII " +
             "or UTF-8)");
        return;
      }
    }
    bool changed = false;
    std::string text;
    size_t usable = 0;
    for (size_t number = 0; number < lines->size(); ++number) {
      std::string line = (*lines)[number];
      const std::string_view stripped = withoutLeadingBlanks(line);
      if (stripped.empty() || stripped.front() == ';') {
        text += line + "\n";
        continue;
      }
      if (++usable > MaxListedFiles) {
        fail(typed + " lists more than " + std::to_string(MaxListedFiles) + " songs (line " +
             std::to_string(number + 1) + " is the first past them); PLOVEN plays at most " +
             std::to_string(MaxListedFiles) + " in a list");
        return;
      }
      const std::optional<std::string> mapped = mapLineName(std::string(stripped));
      if (!error().empty()) return;
      if (mapped) {
        line = *mapped;
        changed = true;
      }
      if (const size_t length = lineContent(line).size(); length > ProgramLineLength) {
        fail("line " + std::to_string(number + 1) + " of " + typed + " is " +
             std::to_string(length) + " characters as PLOVEN reads it (at most " +
             std::to_string(ProgramLineLength) + "); its options would be lost");
        return;
      }
      text += line + "\n";
    }
    if (changed) result.writtenFiles[upperName(dosName)] = std::move(text);
  }

  const std::string& error() const { return result.error; }
  std::nullopt_t fail(std::string message) {
    if (result.error.empty()) result.error = std::move(message);
    return std::nullopt;
  }

  const fs::path& currentDirectory() const { return currentDirectory_; }

  // A line (of a response file, or one word holding a whole line) whose name part names a host
  // file, with that name mapped.
  std::optional<std::string> mapLineName(const std::string& line) {
    const std::string_view content = lineContent(line);
    std::vector<std::string> words;
    std::vector<size_t> ends;
    for (size_t at = 0; at < content.size();) {
      while (at < content.size() && isBlank(content[at])) ++at;
      const size_t begin = at;
      while (at < content.size() && !isBlank(content[at])) ++at;
      if (at > begin) {
        words.emplace_back(content.substr(begin, at - begin));
        ends.push_back(at);
      }
    }
    size_t end = 0;
    while (end < words.size() && !endsNames(words[end])) ++end;
    // Where the name part ends in `line` (which may start with blanks): after its last word.
    const size_t lead = line.size() - withoutLeadingBlanks(line).size();
    const auto withBanks = [this](std::string_view rest) {
      const std::optional<std::string> mapped = mapBankWords(rest);
      return mapped ? *mapped : std::string(rest);
    };
    for (size_t last = end; last > 0; --last) {
      const std::string name(content.substr(0, ends[last - 1]));
      // A DOS name is the program's to find from the current folder; a host path spelled as it is
      // is handed over, and so is a name found in the response file's own folder.
      if (const std::optional<fs::path> file = findFile(name)) {
        const std::optional<std::string> dosName = map(name, *file);
        if (!dosName) return std::nullopt;
        return *dosName + withBanks(line.substr(lead + ends[last - 1]));
      }
    }
    if (end > 0) {
      const std::string name(content.substr(0, ends[0]));
      if (end == 1 && looksLikeHostPath(name)) {
        const std::optional<std::string> dosName =
            mapMissing(name, listFolder_.empty() ? currentDirectory_ : listFolder_, lookedIn(name));
        if (!dosName) return std::nullopt;
        return *dosName + withBanks(line.substr(lead + ends[0]));
      }
      // The program names the file it could not find as the line spells it.
      const std::string_view named = content.substr(0, ends[end - 1]);
      const std::string_view programName =
          withoutTrailingBlanks(named.substr(0, std::min(named.find('/'), named.size())));
      if (!programName.empty()) {
        result.userNames.try_emplace(upperName(programName), std::string(programName));
      }
    }
    const size_t nameEnd = lead + (end > 0 ? ends[end - 1] : 0);
    if (const std::optional<std::string> banks = mapBankWords(line.substr(nameEnd))) {
      return line.substr(0, nameEnd) + *banks;
    }
    return std::nullopt;
  }

  HandedOver result;

 private:
  fs::path currentDirectory_;
  fs::path canonicalCurrent_;
  fs::path listFolder_;  // while a response file's lines are mapped: its folder, if not the current
  std::map<fs::path, std::vector<char>> drivesOf_;
  char nextDrive_ = 'D';
};

}  // namespace

bool isOptionWord(std::string_view word) {
  if (word.size() < 2 || word.size() > 4 || word.front() != '/') return false;
  if (word.find('/', 1) != std::string_view::npos) return false;
  const char letter = static_cast<char>(word[1] & ~0x20);
  return std::string_view("DMPRV").find(letter) != std::string_view::npos;
}

bool isBankWord(std::string_view word) {
  return word.size() > 2 && word.front() == '/' && (word[1] == 'b' || word[1] == 'B');
}

HandedOver handOverHostFiles(const std::vector<std::string>& words,
                             const fs::path& currentDirectory) {
  Handover handover(currentDirectory);
  HandedOver& result = handover.result;
  std::vector<std::string> tail;

  if (!words.empty() && words.front().starts_with('@')) {
    // A response file: its own name and the host paths in its lines.
    std::vector<std::string> rest = words;
    rest.front().erase(0, 1);
    if (rest.front().empty()) {
      result.error =
          "\"@\" names no response file: write its name right after it (ploven "
          "@LIST.RSP)";
      return result;
    }
    std::error_code folderError;
    if (fs::is_directory(currentDirectory / rest.front(), folderError)) {
      result.error = rest.front() + " is a folder: \"@\" names a response file, a text file " +
                     "with a song and its options on each line";
      return result;
    }
    fs::path file;
    const size_t run = handover.fileRun(rest, 0, file);
    if (run > 0) {
      const std::string typed = joinWords({rest.begin(), rest.begin() + run}, 0);
      const std::optional<std::string> dosName = handover.map(typed, file);
      if (!dosName) return result;
      handover.mapResponseFile(typed, file, *dosName);
      if (!result.error.empty()) return result;
      tail.push_back("@" + *dosName);
      tail.insert(tail.end(), words.begin() + static_cast<ptrdiff_t>(run), words.end());
    } else if (looksLikeHostPath(rest.front())) {
      const std::optional<std::string> dosName =
          handover.mapMissing(rest.front(), handover.currentDirectory());
      if (!dosName) return result;
      tail.push_back("@" + *dosName);
      tail.insert(tail.end(), words.begin() + 1, words.end());
    } else {
      result.userNames.try_emplace(upperName(rest.front()), rest.front());
      tail = words;
    }
  } else {
    // The files before the options: one is the program's own line, more make a list.
    struct Named {
      std::string typed;
      std::optional<fs::path> file;
    };
    std::vector<Named> named;
    size_t at = 0;
    while (at < words.size() && !handover.endsNames(words[at]) && !words[at].starts_with(';')) {
      fs::path file;
      if (const size_t run = handover.fileRun(words, at, file); run > 0) {
        named.push_back({joinWords({words.begin() + static_cast<ptrdiff_t>(at),
                                    words.begin() + static_cast<ptrdiff_t>(at + run)},
                                   0),
                         file});
        at += run;
      } else {
        named.push_back({words[at], std::nullopt});
        ++at;
      }
    }
    std::string options = joinWords(words, at);
    if (const std::optional<std::string> banks = handover.mapBankWords(
            std::vector<std::string>(words.begin() + static_cast<ptrdiff_t>(at), words.end()))) {
      options = *banks;
    } else if (!result.error.empty()) {
      return result;
    }
    if (named.size() >= 2) {
      if (named.size() > MaxListedFiles) {
        result.error = std::to_string(named.size()) + " files named; PLOVEN plays at most " +
                       std::to_string(MaxListedFiles) + " in a list";
        return result;
      }
      std::string list;
      for (const Named& entry : named) {
        // An entry that names no file to read goes into the list all the same: the program
        // skips it, and says why.
        const std::optional<std::string> dosName =
            entry.file ? handover.map(entry.typed, *entry.file)
                       : handover.mapMissing(entry.typed, handover.currentDirectory());
        if (!dosName) return result;
        const std::string line = *dosName + (options.empty() ? "" : " " + options);
        if (lineContent(line).size() > ProgramLineLength) {
          result.error = "the list entry for \"" + entry.typed + "\" is " +
                         std::to_string(lineContent(line).size()) +
                         " characters as PLOVEN reads it (at most " +
                         std::to_string(ProgramLineLength) + "); its options would be lost";
          return result;
        }
        list += line + "\n";
      }
      result.writtenFiles[FileListName] = std::move(list);
      result.listOfNamedFiles = true;
      tail.push_back(std::string("@") + FileListName);
    } else {
      if (!named.empty()) {
        if (named.front().file) {
          const std::optional<std::string> dosName =
              handover.map(named.front().typed, *named.front().file);
          if (!dosName) return result;
          tail.push_back(*dosName);
        } else if (const std::optional<std::string> line =
                       handover.mapLineName(named.front().typed)) {
          tail.push_back(*line);
        } else {
          if (!result.error.empty()) return result;
          const std::string& typed = named.front().typed;
          // A word that holds a whole line names its file before its options.
          const size_t nameEnd = std::min(typed.find(" /"), typed.size());
          const std::string name = typed.substr(0, nameEnd);
          std::error_code error;
          if (looksLikeHostPath(name) ||
              fs::is_directory(handover.currentDirectory() / name, error)) {
            const std::optional<std::string> dosName =
                handover.mapMissing(name, handover.currentDirectory());
            if (!dosName) return result;
            tail.push_back(*dosName + typed.substr(nameEnd));
          } else {
            result.userNames.try_emplace(upperName(name), name);
            tail.push_back(typed);
          }
        }
      }
      if (!options.empty()) tail.push_back(options);
    }
  }

  result.commandTail = joinWords(tail, 0);
  if (const size_t length = lineContent(result.commandTail).size(); length > ProgramLineLength) {
    result.error = "the command line is " + std::to_string(length) +
                   " characters as PLOVEN reads it (at most " + std::to_string(ProgramLineLength) +
                   "); its options would be lost: shorten it or use a response file";
  }
  return result;
}

namespace {

std::optional<std::string> handedOverPath(const HandedOver& handed, std::string_view dosName) {
  const auto named = handed.folders.namedFiles.find(dosUpperCase(dosName));
  if (named == handed.folders.namedFiles.end()) return std::nullopt;
  return named->second.string();
}

}  // namespace

std::optional<std::string> hostSongPath(const HandedOver& handed, std::string_view line) {
  const size_t cut = std::min(line.find('/'), line.size());
  return handedOverPath(handed, withoutTrailingBlanks(withoutLeadingBlanks(line.substr(0, cut))));
}

std::string hostLine(const HandedOver& handed, std::string_view line) {
  const size_t cut = std::min(line.find('/'), line.size());
  const auto hostPathOf = [&handed](std::string_view dosName) {
    return handedOverPath(handed, dosName);
  };
  // The options, with the bank file of each /b turned back into its host path; up to a comment.
  std::string options(line.substr(cut));
  for (size_t at = 0; at < options.size();) {
    if (options[at] == ';') break;
    const size_t end = std::min(options.find_first_of(" \t", at), options.size());
    const std::string_view word = std::string_view(options).substr(at, end - at);
    if (isBankWord(word)) {
      if (const std::optional<std::string> path = hostPathOf(word.substr(2))) {
        options.replace(at + 2, end - at - 2, *path);
        at += 2 + path->size();
        continue;
      }
    }
    at = end + 1;
  }
  const std::optional<std::string> songPath = hostSongPath(handed, line);
  if (!songPath) return std::string(line.substr(0, cut)) + options;
  return *songPath + (cut < line.size() ? " " + options : "");
}

}  // namespace platform::host
