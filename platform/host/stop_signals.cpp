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
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
    sigaddset(&held, signal);
  }
  // A --render-each child starts with them held, so that one sent before this point waits.
  sigprocmask(SIG_UNBLOCK, &held, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

int stopSignal() {
  return caught;
}

void requestStop(int signal) {
  if (caught == 0) caught = signal;
}

}  // namespace platform::host
