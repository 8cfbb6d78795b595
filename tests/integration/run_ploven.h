#pragma once
// Runs the ploven program as a user would, and keeps what it printed and its exit code.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace integration {

struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;       // standard error but for the warnings
  std::string warnings;  // the "ploven: warning: " lines before the run, each whole
  std::string progress;  // what the run sent on its progress channel, when it was given one
  std::vector<std::string> outLines() const;
};

struct RunSetting {
  bool standardOutputClosed = false;
  // Given the progress channel a --render-each child is given (platform/host/progress_channel.h).
  bool progressChannel = false;
  int timeoutSeconds = 120;  // then the program is killed, and the run's exit code is 128 + 9
};

// `arguments` are passed as they stand (no shell); `directory` is the working directory.
ProgramRun runPloven(const std::vector<std::string>& arguments, const std::string& directory = ".",
                     RunSetting setting = {});
// Starts ploven in `directory` without waiting for it and returns its process id (-1 when it could
// not be started); its output goes nowhere. The caller waits for it.
pid_t startPloven(const std::vector<std::string>& arguments,
                  const std::filesystem::path& directory);
// Any program: `command` is its path and then its arguments.
ProgramRun runCommand(const std::vector<std::string>& command, const std::string& directory = ".",
                      RunSetting setting = {});

}  // namespace integration
