#pragma once
// An output file written beside its target and put in its place only when the run has something
// to give: a new file with a hidden name in the target's folder, renamed onto the target by
// place(). Until then the target is as it was; a run that gives nothing discards the new file, so
// neither the target nor a stray file beside it changes. The rename keeps the open descriptor, so a
// writer carries on into the placed file.

#include <memory>
#include <string>

namespace platform::host {

class StagedOutput {
 public:
  struct Opened {
    std::unique_ptr<StagedOutput> output;  // null when the file cannot be made
    std::string error;                     // one line, naming the target
  };
  // `what` names the output in messages ("sound", "the VGM log").
  static Opened open(const std::string& target, const std::string& what);

  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;
  ~StagedOutput();

  // The descriptor of the new file, handed to its writer once (who closes it); -1 afterwards.
  int takeDescriptor();
  const std::string& stagingPath() const { return staging_; }
  const std::string& target() const { return target_; }

  // Renames the new file onto the target. Empty when done (or done before), else why not.
  std::string place();
  bool placed() const { return placed_; }
  // Removes the new file unless it was placed.
  void discard();

 private:
  StagedOutput(std::string target, std::string staging, int descriptor)
      : target_(std::move(target)), staging_(std::move(staging)), descriptor_(descriptor) {}

  std::string target_;
  std::string staging_;
  int descriptor_ = -1;
  bool placed_ = false;
  bool discarded_ = false;
};

}  // namespace platform::host
