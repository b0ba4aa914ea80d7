/*
 * Records a cancel request in an atomic flag and makes an eventfd readable for whoever waits on
 * it.
 */
#include "platform/cancel_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

CancelSignal::CancelSignal() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelSignal::~CancelSignal() {
  if (m_fd >= 0) {
    ::close(m_fd);
  }
}

void CancelSignal::request() {
  // The exchange lets only the first request write to the descriptor.
  if (m_requested.exchange(true, std::memory_order_acq_rel)) {
    return;
  }
  if (m_fd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_fd, &one, sizeof one);
  }
}
