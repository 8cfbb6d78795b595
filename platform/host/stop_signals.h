#pragma once
// SIGINT, SIGTERM and SIGHUP as a request to end a headless run the way Alt-X ends it: the signal
// is noted, the host presses Alt-X at the program's next keyboard call, and the run ends with its
// fade and complete files. A second signal of the three acts as the system's default would. The
// three are let through should the process have started with them held (a --render-each child).
// SIGXFSZ is ignored, so a file size limit is a write error the outputs report, not a kill.

namespace platform::host {

void catchStopSignals();

// The signal that asked the run to end; 0 while none did.
int stopSignal();

// Asks for the end of the run as `signal` would, without sending it: Ctrl-C pressed in the window,
// where the terminal does not see it. The run ends as Alt-X ends it and exits with 128 + `signal`.
void requestStop(int signal);

}  // namespace platform::host
