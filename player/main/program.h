#pragma once
// The program: the libraries and the player built on one machine, run from the DOS command tail
// to the exit message.

namespace platform {
class Machine;
}

namespace player {

// Runs PLOVEN on `machine`: prints the exit message, ends the DOS process with the exit code and
// returns that code (the low 8 bits of the run's status).
int RunProgram(platform::Machine& machine);

}  // namespace player
