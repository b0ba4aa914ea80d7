#pragma once

#include "app/widget_message_box.h"
#include "app/widget_progress.h"
#include "platform/cancel_signal.h"
#include "ui_base/long_operation_runner.h"

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <mutex>

class QEventLoop;
class QWidget;

// A long operation of the core run on the work pool while the window's thread goes on with its
// event loop: the window repaints, moves and resizes, and timers and the termination signals'
// descriptor are served. What the reader can do meanwhile is what a modal dialog allows: the
// input of every other window and widget of the program is held back. The work's bar shows as a
// progress dialog in dialogParent, moved by queued calls; its message boxes are shown on the
// window's thread, owned by messageOwner, while the work waits for the answer. The dialog's
// Cancel button, Esc and cancel() abandon the operation.
class LongOperation final : public QObject, public LongOperationRunner {
  Q_OBJECT

 public:
  LongOperation(QWidget* dialogParent, QWidget* messageOwner);
  ~LongOperation() override;

  // Returns once the work has ended; false when it was cancelled.
  bool run(const Work& work) override;
  // From the window's thread, while run() runs or before.
  void cancel();
  bool running() const { return m_loop != nullptr; }
  bool cancelled() const { return m_cancel.requested(); }

  // The bar's dialog while it shows.
  ProgressDialog* dialog() const { return m_progress.dialog(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class CrossThreadProgress;
  class CrossThreadMessages;

  // Whether the widget may have input while the work runs: the dialog's, or those of a modal
  // window that shows meanwhile (a message box of the work).
  bool takesInput(const QObject* target) const;

  WidgetProgress m_progress;
  WidgetMessageBox m_messages;
  CancelSignal m_cancel;
  QEventLoop* m_loop = nullptr;
  bool m_showingMessage = false;

  // The task's very last step, after which it touches nothing of this object.
  std::mutex m_lock;
  std::condition_variable m_endedChanged;
  bool m_taskEnded = false;
};
