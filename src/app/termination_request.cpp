/*
 * Turns termination signals into a Qt signal: a notifier watches the descriptor the signals are
 * reported on, and its activation emits requested() from the event loop.
 */
#include "app/termination_request.h"

#include "platform/termination_signals.h"

#include <QSocketNotifier>

#include <unistd.h>

TerminationRequest::TerminationRequest(QObject* parent) : QObject(parent) {
  const int fd = CatchTerminationSignals();
  if (fd < 0) {
    return;
  }
  m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &TerminationRequest::onSignalled);
}

TerminationRequest::~TerminationRequest() {
  if (m_notifier != nullptr) {
    ReleaseTerminationSignals();
  }
}

void TerminationRequest::onSignalled() {
  char byte = 0;
  // Taking the byte off keeps the descriptor from staying readable and firing the notifier again.
  [[maybe_unused]] const ssize_t read = ::read(TerminationSignalFd(), &byte, 1);
  emit requested();
}
