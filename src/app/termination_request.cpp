#include "app/termination_request.h"

#include "retrieval/extraction_interrupt.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace {

int g_signalSockets[2] = {-1, -1};

// Only what is safe in a signal handler: one byte into the socket that the event loop watches.
void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(g_signalSockets[0], &byte, 1);
}

}  // namespace

TerminationRequest::TerminationRequest(QObject* parent) : QObject(parent) {
  if (g_signalSockets[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSockets) != 0) {
    return;
  }
  m_notifier = new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, this);
  // An extraction waiting for its archive's worker gives up as soon as the byte arrives.
  SetExtractionInterruptFd(g_signalSockets[1]);
  connect(m_notifier, &QSocketNotifier::activated, this, &TerminationRequest::onSignalled);
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    ::sigaction(signal, &action, nullptr);
  }
}

TerminationRequest::~TerminationRequest() {
  if (m_notifier == nullptr) {
    return;
  }
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    std::signal(signal, SIG_DFL);
  }
  SetExtractionInterruptFd(-1);
  ::close(g_signalSockets[0]);
  ::close(g_signalSockets[1]);
  g_signalSockets[0] = g_signalSockets[1] = -1;
}

void TerminationRequest::onSignalled() {
  char byte = 0;
  [[maybe_unused]] const ssize_t read = ::read(g_signalSockets[1], &byte, 1);
  emit requested();
}
