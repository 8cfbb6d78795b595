#include "platform/host/staged_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace platform::host {

namespace {

constexpr std::string_view StagingSuffix = ".ploven-XXXXXX";  // mkostemp fills in the X's
constexpr long LongestNameDefault = 255;

// The new file's name: hidden and beside the target, and no longer than the longest name the
// folder takes, so that any name the target may have can be staged. A name cut to fit keeps a
// hash of the whole, so that targets alike in their first bytes stay apart.
std::string stagingName(const std::string& targetName, const std::filesystem::path& folder) {
  long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (longest <= 0) longest = LongestNameDefault;
  const size_t room = static_cast<size_t>(longest) - 1 - StagingSuffix.size();
  std::string base = targetName;
  if (base.size() > room) {
    char hash[18];
    std::snprintf(hash, sizeof hash, "~%016zx", std::hash<std::string>{}(targetName));
    base = base.substr(0, room - std::strlen(hash)) + hash;
  }
  return "." + base + std::string(StagingSuffix);
}

}  // namespace

StagedOutput::Opened StagedOutput::open(const std::string& target, const std::string& what) {
  const std::string refusal = "cannot write " + what + " to " + target + ": ";
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    return {nullptr, refusal + "it is not a regular file"};
  }
  const std::filesystem::path path(target);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  std::string pattern = (folder / stagingName(path.filename().string(), folder)).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
  if (descriptor < 0) return {nullptr, refusal + std::strerror(errno)};
  // mkostemp makes the file private; a placed output gets the permissions of any new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(descriptor, 0666 & ~mask);
  return {std::unique_ptr<StagedOutput>(new StagedOutput(target, name.data(), descriptor)), {}};
}

StagedOutput::~StagedOutput() {
  discard();
  if (descriptor_ >= 0) ::close(descriptor_);
}

int StagedOutput::takeDescriptor() {
  const int descriptor = descriptor_;
  descriptor_ = -1;
  return descriptor;
}

std::string StagedOutput::place() {
  if (placed_) return {};
  if (discarded_) return "cannot put " + target_ + " in place: its file was removed";
  if (std::rename(staging_.c_str(), target_.c_str()) != 0) {
    return "cannot put " + target_ + " in place: " + std::strerror(errno);
  }
  placed_ = true;
  return {};
}

void StagedOutput::discard() {
  if (placed_ || discarded_) return;
  ::unlink(staging_.c_str());
  discarded_ = true;
}

}  // namespace platform::host
