#pragma once
// The line the host adds on standard error after the program's exit line: what a non-zero status
// means for this run and what to do, naming the file it concerns. It is told from what the program
// reported on the host port (the status, the step that raised it and its figures) and from what
// the host knows of the run; no file is read again.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "platform/machine_config.h"
#include "platform/program_status.h"

namespace platform {
class Dos;
}

namespace platform::host {

struct RunContext {
  const Dos& dos;           // finds the host file behind a DOS name
  std::string commandTail;  // as the program received it
  bool cardPresent = true;
  AdapterKind adapter = AdapterKind::Vga;
  // The names as the user gave them, by the upper-cased DOS name the program was handed.
  const std::map<std::string, std::string>& userNames;
  // The folder of the user's response file when it is not the current one: its entries' names
  // were looked for there first.
  std::filesystem::path listFolder = {};
  // What is wrong with each host path handed over that names no file to read, by its DOS name.
  std::map<std::string, std::string> hostProblems = {};
};

// One line without its line end; empty for status 0.
std::string exitReason(const program::RunStatus& reported, const RunContext& context);

// The line for an entry the program skipped (its status, as it would have ended the run).
std::string skippedEntryReason(const program::RunStatus& skipped, const RunContext& context);

}  // namespace platform::host
