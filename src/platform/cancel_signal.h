#pragma once

#include <atomic>

// The request to abandon one long operation, made on one thread and seen on another: a flag that
// the work looks at between its steps, and a descriptor that becomes readable at the same moment,
// for waits that sleep in poll (the UnRAR library's wait for its worker process).
class CancelSignal {
 public:
  CancelSignal();
  ~CancelSignal();
  CancelSignal(const CancelSignal&) = delete;
  CancelSignal& operator=(const CancelSignal&) = delete;

  // From any thread, any number of times.
  void request();
  bool requested() const { return m_requested.load(std::memory_order_acquire); }
  // Readable once requested; -1 when no descriptor could be had (the flag still works).
  int fd() const { return m_fd; }

 private:
  std::atomic<bool> m_requested{false};
  int m_fd;
};
