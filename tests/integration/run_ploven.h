#pragma once
// Runs the ploven program as a user would, and keeps what it printed and its exit code.

#include <string>
#include <vector>

namespace integration {

struct Run {
  int exitCode = -1;
  std::string out;
  std::string err;
  std::vector<std::string> outLines() const;
};

// `arguments` are passed as they stand (no shell); `directory` is the working directory.
Run runPloven(const std::vector<std::string>& arguments, const std::string& directory = ".");

}  // namespace integration
