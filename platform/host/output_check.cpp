/*
 * Refuses a run's outputs when a name has the wrong ending or two names meet on one file.
 * checkOutputs makes three passes, over endings, then outputs against each other, then outputs
 * against inputs, and returns at the first clash. Paths are compared through FileIdentity, which
 * identify fills from stat calls and the lowered name, so nothing is opened and a file need not
 * exist to clash.
 */
#include "platform/host/output_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::host {

namespace {

namespace fs = std::filesystem;

std::string lowered(std::string text) {
  // The unsigned char parameter matters: tolower is undefined for the negative values a plain char
  // may hold.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

struct FileIdentity {
  std::optional<std::pair<dev_t, ino_t>> file;    // when it exists
  std::optional<std::pair<dev_t, ino_t>> folder;  // when its folder exists
  std::string folderPath;                         // otherwise
  std::string lowerName;

  // Equal inodes settle it even under different names, as with links. Unequal ones do not:
  // Song.wav and SONG.WAV in one folder still count as the same. If only one of the two folders
  // exists, they differ.
  bool sameAs(const FileIdentity& other) const {
    if (file && other.file && *file == *other.file) return true;
    if (lowerName != other.lowerName) return false;
    if (folder && other.folder) return *folder == *other.folder;
    return !folder && !other.folder && folderPath == other.folderPath;
  }
};

// stat follows symbolic links, so a link gets its target's identity; any failure, not just a
// missing file, gives nullopt.
std::optional<std::pair<dev_t, ino_t>> statIdentity(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return std::pair{status.st_dev, status.st_ino};
}

FileIdentity identify(const fs::path& path) {
  FileIdentity identity;
  identity.file = statIdentity(path);
  // A bare name such as "a.wav" has no parent path, and stat on an empty path fails, so the
  // current folder stands in.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  identity.folder = statIdentity(folder);
  if (!identity.folder) {
    std::error_code ignored;
    // Resolves whatever part of the path exists and tidies the rest, so "out/./new" and "out/new"
    // compare equal before either is created.
    identity.folderPath = fs::weakly_canonical(folder, ignored).string();
  }
  identity.lowerName = lowered(path.filename().string());
  return identity;
}

// The host files a DOS or host word may stand for: as it stands, with "\" as "/", and without a
// drive letter.
std::vector<fs::path> candidatePaths(std::string_view word) {
  // "C:\SONGS\A.WAV" yields itself, "C:/SONGS/A.WAV" and "/SONGS/A.WAV"; "C:" alone adds no third
  // path.
  std::vector<fs::path> paths;
  if (word.empty()) return paths;
  paths.emplace_back(word);
  std::string slashed(word);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (slashed != word) paths.emplace_back(slashed);
  if (slashed.size() >= 2 && std::isalpha(static_cast<unsigned char>(slashed[0])) &&
      slashed[1] == ':') {
    const std::string rest = slashed.substr(2);
    if (!rest.empty()) paths.emplace_back(rest);
  }
  return paths;
}

struct Input {
  std::string shown;
  FileIdentity identity;
};

std::vector<Input> runInputs(const std::vector<std::string>& tailWords,
                             const std::vector<RunInput>& opened) {
  std::vector<Input> inputs;
  for (const std::string& word : tailWords) {
    // "@LIST" is checked as LIST; a lone "@" leaves an empty name, which yields no candidates.
    const std::string_view name = word.starts_with('@') ? std::string_view(word).substr(1) : word;
    for (const fs::path& path : candidatePaths(name)) {
      inputs.push_back({std::string(name), identify(path)});
    }
  }
  for (const RunInput& input : opened) inputs.push_back({input.shown, identify(input.file)});
  return inputs;
}

struct ExtensionRule {
  OutputKind kind;
  std::array<std::string_view, 2> extensions;
  std::string_view wanted;
};
constexpr ExtensionRule ExtensionRules[] = {
    {OutputKind::Sound, {".wav", ".flac"}, ".wav or .flac"},
    {OutputKind::Capture, {".vgm", ""}, ".vgm"},
    {OutputKind::Picture, {".png", ""}, ".png"},
};

std::string shown(const NamedOutput& output) {
  return output.option + (output.option.ends_with(':') ? "" : "=") + output.file;
}

}  // namespace

std::string checkOutputs(const std::vector<NamedOutput>& outputs,
                         const std::vector<std::string>& tailWords,
                         const std::vector<RunInput>& opened) {
  for (const NamedOutput& output : outputs) {
    const std::string extension = lowered(fs::path(output.file).extension().string());
    for (const ExtensionRule& rule : ExtensionRules) {
      if (rule.kind != output.kind) continue;
      // The empty test must come first: a name without an extension would otherwise match the ""
      // that fills a rule's second slot.
      if (extension.empty() || std::find(rule.extensions.begin(), rule.extensions.end(),
                                         extension) == rule.extensions.end()) {
        return shown(output) + ": the name must end in " + std::string(rule.wanted);
      }
    }
  }
  std::vector<FileIdentity> identities;
  for (const NamedOutput& output : outputs) identities.push_back(identify(output.file));
  for (size_t i = 0; i < outputs.size(); ++i) {
    // Stopping below i compares each pair once and names the earlier output first.
    for (size_t j = 0; j < i; ++j) {
      if (identities[i].sameAs(identities[j])) {
        return shown(outputs[j]) + " and " + shown(outputs[i]) + " name the same file";
      }
    }
  }
  const std::vector<Input> inputs = runInputs(tailWords, opened);
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (const Input& input : inputs) {
      if (identities[i].sameAs(input.identity)) {
        return shown(outputs[i]) + " would overwrite " + input.shown + ", which this run reads";
      }
    }
  }
  return {};
}

}  // namespace platform::host
