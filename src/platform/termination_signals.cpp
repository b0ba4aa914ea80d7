/*
 * Carries termination signals out of handler context through a static socket pair: the handler
 * writes to end 0, callers read end 1, and a non-negative end 0 marks the signals as caught.
 */
#include "platform/termination_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace {

int g_signalSockets[2] = {-1, -1};

// Only what is safe in a signal handler: one byte into the socket.
void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(g_signalSockets[0], &byte, 1);
}

}  // namespace

int CatchTerminationSignals() {
  if (g_signalSockets[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSockets) != 0) {
    return -1;
  }
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  // Restartable system calls that a signal interrupts resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    ::sigaction(signal, &action, nullptr);
  }
  return g_signalSockets[1];
}

void ReleaseTerminationSignals() {
  if (g_signalSockets[0] < 0) {
    return;
  }
  // Handlers go before the sockets, so a later signal cannot write to a closed or reused
  // descriptor number.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    std::signal(signal, SIG_DFL);
  }
  ::close(g_signalSockets[0]);
  ::close(g_signalSockets[1]);
  g_signalSockets[0] = g_signalSockets[1] = -1;
}

int TerminationSignalFd() { return g_signalSockets[1]; }
