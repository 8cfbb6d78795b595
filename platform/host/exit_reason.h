#pragma once
// The line the host adds on standard error after the program's exit line: what a non-zero status
// means for this run and what to do, naming the file it concerns.

#include <cstdint>
#include <map>
#include <string>

#include "platform/machine_config.h"

namespace platform {
class Dos;
}

namespace platform::host {

// How the program ended, as it reports it.
struct ProgramOutcome {
  int16_t status = 0;
  std::string fileName;  // the program's FileName: the entry (or line) the status concerns
  int16_t device = -1;   // the /D value last asked for
};

struct RunContext {
  const Dos& dos;           // finds the host file behind a DOS name
  std::string commandTail;  // as the program received it
  bool cardPresent = true;
  AdapterKind adapter = AdapterKind::Vga;
  // The names as the user gave them, by the upper-cased DOS name the program was handed.
  const std::map<std::string, std::string>& userNames;
};

// One line without its line end; empty for status 0.
std::string exitReason(const ProgramOutcome& outcome, const RunContext& context);

}  // namespace platform::host
