#pragma once
// What the program prints on DOS's standard output, passed on to the host's standard output at
// once or, while a run's files are being written, held until they are complete: whoever reads the
// exit line then finds the files whole. The host ignores SIGPIPE, so a standard output that has
// gone (a closed pipe) makes a write fail with EPIPE; the text is then dropped and the run goes on.

#include <string>
#include <string_view>

namespace platform::host {

class ProgramOutput {
 public:
  // From now on the text goes to standard error: standard output carries the sound.
  void toStandardError() { standardError_ = true; }
  void print(std::string_view text);
  // From now on the text is held.
  void hold() { holding_ = true; }
  // Passes on what was held; the text that follows goes out at once.
  void release();
  // Drops what was held (a quiet run that ended well); the text that follows goes out at once.
  void discard();

 private:
  bool standardError_ = false;
  bool holding_ = false;
  std::string held_;
};

}  // namespace platform::host
