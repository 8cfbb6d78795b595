#include "platform/host/stop_signals.h"

#include <csignal>
#include <initializer_list>

namespace platform::host {

namespace {

volatile std::sig_atomic_t caught = 0;

void noteSignal(int signal) {
  caught = signal;
}

}  // namespace

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  // The first signal is a request; should the run not end, the next one ends the process.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

int stopSignal() {
  return caught;
}

}  // namespace platform::host
