#include "platform/host/program_output.h"

#include <cstdio>

namespace platform::host {

namespace {

void writeOut(std::string_view text, std::FILE* stream) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
  // A reader that has gone takes nothing more; the run does not depend on it.
  std::clearerr(stream);
}

}  // namespace

void ProgramOutput::print(std::string_view text) {
  if (holding_) {
    held_ += text;
  } else {
    writeOut(text, standardError_ ? stderr : stdout);
  }
}

void ProgramOutput::release() {
  holding_ = false;
  if (held_.empty()) return;
  writeOut(held_, standardError_ ? stderr : stdout);
  held_.clear();
}

void ProgramOutput::discard() {
  holding_ = false;
  held_.clear();
}

}  // namespace platform::host
