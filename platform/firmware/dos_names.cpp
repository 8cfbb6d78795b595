#include "platform/firmware/dos_names.h"

#include <cctype>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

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
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

// The entry of `folder` named `component` in any case; an exact match wins.
bool findEntry(const fs::path& folder, const std::string& component, fs::path& found) {
  std::error_code error;
  if (fs::exists(folder / component, error)) {
    found = folder / component;
    return true;
  }
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (sameIgnoringCase(it->path().filename().string(), component)) {
      found = it->path();
      return true;
    }
  }
  return false;
}

}  // namespace

ResolvedName resolveDosName(std::string_view dosName, const fs::path& root,
                            const fs::path& currentDirectory) {
  std::string_view name = dosName;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    name.remove_prefix(2);
  }
  if (name.empty()) return {dos_error::BadFileName, {}};
  for (char c : name) {
    if (isBadNameCharacter(c)) return {dos_error::BadFileName, {}};
  }
  const bool rooted = name.front() == '\\' || name.front() == '/';
  const std::vector<std::string> parts = splitComponents(name);
  if (parts.empty()) return {dos_error::BadFileName, {}};

  fs::path at = rooted ? root : currentDirectory;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string& part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      at = at.parent_path();
      continue;
    }
    fs::path next;
    if (!findEntry(at, part, next)) {
      return {last ? dos_error::FileNotFound : dos_error::PathNotFound, {}};
    }
    std::error_code error;
    if (!last && !fs::is_directory(next, error)) return {dos_error::PathNotFound, {}};
    at = next;
  }
  std::error_code error;
  if (fs::is_directory(at, error)) return {dos_error::PathFileAccess, {}};
  return {dos_error::None, at};
}

}  // namespace platform
