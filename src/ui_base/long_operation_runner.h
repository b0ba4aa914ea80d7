#pragma once

#include "platform/cancel_signal.h"

#include <functional>

class MessageBoxSeam;
class ProgressSeam;

// How a window has a long operation of the core run: the work gets the seams for its messages
// and its bar, and the cancel that it looks at. The application runs it on the work pool behind
// a progress dialog with a Cancel button (LongOperation); InPlaceOperation runs it at once.
class LongOperationRunner {
 public:
  using Work = std::function<void(MessageBoxSeam& messages, ProgressSeam& progress, const CancelSignal& cancel)>;

  virtual ~LongOperationRunner() = default;
  // Runs the work to its end. False when the reader cancelled it: whatever the work gives is
  // then to be dropped.
  virtual bool run(const Work& work) = 0;
};

// Runs the work on the calling thread with the given seams, never cancelled: for callers that
// have no window to keep alive (tools, measurements).
class InPlaceOperation final : public LongOperationRunner {
 public:
  InPlaceOperation(MessageBoxSeam& messages, ProgressSeam& progress) : m_messages(messages), m_progress(progress) {}

  bool run(const Work& work) override {
    const CancelSignal never;
    work(m_messages, m_progress, never);
    return true;
  }

 private:
  MessageBoxSeam& m_messages;
  ProgressSeam& m_progress;
};
