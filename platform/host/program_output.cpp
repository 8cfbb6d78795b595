#include "platform/host/program_output.h"

#include <cstdio>

namespace platform::host {

namespace {

void writeOut(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  // A reader that has gone takes nothing more; the run does not depend on it.
  std::clearerr(stdout);
}

}  // namespace

void ProgramOutput::print(std::string_view text) {
  if (holding_) {
    held_ += text;
  } else {
    writeOut(text);
  }
}

void ProgramOutput::release() {
  holding_ = false;
  if (held_.empty()) return;
  writeOut(held_);
  held_.clear();
}

}  // namespace platform::host
