#pragma once
// The program: the libraries and the player built on one machine, run from the DOS command tail
// to the exit message.

#include <cstdint>
#include <string>
#include <vector>

#include "player/exit_message.h"

namespace platform {
class Machine;
}

namespace player {

struct ProgramEnd {
  int exitCode = 0;         // the low 8 bits of the status
  int16_t status = 0;       // the run's status, as the exit line prints it
  std::string fileName;     // the player's FileName: what the status concerns
  std::string bankProblem;  // what is wrong with the bank file of a BadBank status
  StatusEnd statusEnd = StatusEnd::EndedTheRun;
};

// Runs PLOVEN on `machine`: prints the exit message, ends the DOS process with the exit code and
// tells how the run ended (the program has told the host more on the host port).
ProgramEnd RunProgram(platform::Machine& machine);

// The lines a run of `machine`'s command tail would play, read as the program reads them but
// without playing anything: for an "@" tail the response file's entries and the list's /R, else
// the tail itself as the one entry.
struct PlayListLines {
  int16_t status = 0;        // as the run would end with it when it is not 0
  std::string fileName;      // the file the status concerns
  std::string responseFile;  // the DOS name of the "@" line's file; empty for a song's line
  std::vector<std::string> entries;
  std::vector<std::string> songFiles;  // for each entry, the DOS name its song is read by
  int16_t repeatCount = 1;             // the "@" line's /R; 32767 = endless
};
PlayListLines ReadPlayList(platform::Machine& machine);

}  // namespace player
