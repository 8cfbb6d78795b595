#include "platform/host/staged_output.h"

#include <fcntl.h>
#include <sys/file.h>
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

enum class Holder { None, AnotherRun, Unknown };

// Who writes `path`: each run holds a lock on the file it writes, staged or placed, for as long as
// it writes it.
Holder holderOf(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return Holder::Unknown;
  const bool locked = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(descriptor);
  return locked ? Holder::AnotherRun : Holder::None;
}

// Held while a run looks for the files of other runs in a folder and makes its own, so that no
// run finds another's file between its making and its lock.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder)
      : descriptor_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (descriptor_ >= 0) ::flock(descriptor_, LOCK_EX);
  }
  ~FolderLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int descriptor_;
};

// False when another run writes `target` now, in its place or staged beside it under `prefix`.
// A staged file of `target` that no run holds was left by a run that was killed: it is removed.
bool freeOfOtherRuns(const std::filesystem::path& target, const std::filesystem::path& folder,
                     const std::string& prefix) {
  if (holderOf(target) == Holder::AnotherRun) return false;
  std::vector<std::filesystem::path> leftovers;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->path().filename().string().starts_with(prefix)) continue;
    switch (holderOf(it->path())) {
      case Holder::AnotherRun:
        return false;
      case Holder::None:
        leftovers.push_back(it->path());
        break;
      case Holder::Unknown:
        break;
    }
  }
  for (const std::filesystem::path& leftover : leftovers) ::unlink(leftover.c_str());
  return true;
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
  const std::string staged = stagingName(path.filename().string(), folder);
  // What every staging name of this target begins with: the name without mkostemp's X's.
  const std::string prefix = staged.substr(0, staged.size() - std::string_view("XXXXXX").size());
  std::string pattern = (folder / staged).string();
  const FolderLock folderLock(folder);
  if (!freeOfOtherRuns(path, folder, prefix)) {
    return {nullptr,
            refusal + "another run is writing it now; wait for that run, or name another file"};
  }
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
  if (descriptor < 0) return {nullptr, refusal + std::strerror(errno)};
  // Held while this run writes the file, so that another run to the same target is refused.
  ::flock(descriptor, LOCK_EX | LOCK_NB);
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
