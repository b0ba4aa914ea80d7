#include "app/long_operation.h"

#include "app/progress_dialog.h"
#include "ui_base/work_pool.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

// The work's bar, seen from the pool's thread: each call is queued to the window's thread in the
// order made. The deltas are gathered into steps of a 512th of the range or more, finer than a
// bar of the dialog's width shows, so that a million records do not queue a million calls nor
// wake the window's thread for each.
class LongOperation::CrossThreadProgress final : public ProgressSeam {
 public:
  static constexpr long long kStepsPerBar = 512;

  explicit CrossThreadProgress(LongOperation& operation) : m_operation(operation) {}

  void open(std::string_view caption, int low, int high) override {
    flush();
    m_step = std::max<long long>(1, (static_cast<long long>(high) - low) / kStepsPerBar);
    QMetaObject::invokeMethod(&m_operation, [operation = &m_operation, text = std::string(caption), low, high] {
      operation->m_progress.open(text, low, high);
    }, Qt::QueuedConnection);
  }

  void advance(int delta) override {
    m_pending += delta;
    if (std::llabs(m_pending) >= m_step) {
      flush();
    }
  }

  void close() override {
    flush();
    QMetaObject::invokeMethod(&m_operation, [operation = &m_operation] { operation->m_progress.close(); },
                              Qt::QueuedConnection);
  }

  void flush() {
    if (m_pending == 0) {
      return;
    }
    const long long delta = m_pending;
    m_pending = 0;
    QMetaObject::invokeMethod(&m_operation, [operation = &m_operation, delta] {
      long long left = delta;
      // A bar's deltas are ints; a gathered one could pass their range.
      while (left != 0) {
        const int part = static_cast<int>(std::clamp<long long>(left, INT_MIN, INT_MAX));
        operation->m_progress.advance(part);
        left -= part;
      }
    }, Qt::QueuedConnection);
  }

 private:
  LongOperation& m_operation;
  long long m_pending = 0;
  long long m_step = 1;
};

// The work's message boxes: shown on the window's thread while the work waits for the answer.
class LongOperation::CrossThreadMessages final : public MessageBoxSeam {
 public:
  explicit CrossThreadMessages(LongOperation& operation) : m_operation(operation) {}

  MessageAnswer show(std::string_view text, std::string_view caption, MessageButtons buttons,
                     MessageOwner owner) override {
    MessageAnswer answer = MessageAnswer::Cancel;
    QMetaObject::invokeMethod(&m_operation, [&] {
      if (m_operation.m_cancel.requested()) {
        return;  // abandoned: nobody waits for the answer
      }
      m_operation.m_showingMessage = true;
      answer = m_operation.m_messages.show(text, caption, buttons, owner);
      m_operation.m_showingMessage = false;
    }, Qt::BlockingQueuedConnection);
    return answer;
  }

 private:
  LongOperation& m_operation;
};

LongOperation::LongOperation(QWidget* dialogParent, QWidget* messageOwner)
    : m_progress(dialogParent), m_messages(messageOwner) {
  m_progress.setCancel([this] { cancel(); });
}

LongOperation::~LongOperation() = default;

bool LongOperation::run(const Work& work) {
  QEventLoop loop;
  m_loop = &loop;
  m_taskEnded = false;
  const QPointer<QWidget> focus = QApplication::focusWidget();
  qApp->installEventFilter(this);

  RunInWorkPoolNow([this, &work] {
    {
      CrossThreadProgress progress(*this);
      CrossThreadMessages messages(*this);
      work(messages, progress, m_cancel);
      progress.flush();
    }
    QMetaObject::invokeMethod(this, [this] { m_loop->quit(); }, Qt::QueuedConnection);
    const std::lock_guard<std::mutex> hold(m_lock);
    m_taskEnded = true;
    m_endedChanged.notify_all();
  });
  loop.exec();
  {
    std::unique_lock<std::mutex> hold(m_lock);
    m_endedChanged.wait(hold, [this] { return m_taskEnded; });
  }

  qApp->removeEventFilter(this);
  m_progress.close();
  m_loop = nullptr;
  if (focus) {
    focus->setFocus();
  }
  return !m_cancel.requested();
}

void LongOperation::cancel() {
  m_cancel.request();
  // A box of the work that shows stops waiting for the reader: its answer is not wanted.
  if (m_showingMessage) {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      modal->close();
    }
  }
}

bool LongOperation::takesInput(const QObject* target) const {
  const auto* widget = qobject_cast<const QWidget*>(target);
  if (widget == nullptr) {
    return false;
  }
  if (QWidget* modal = QApplication::activeModalWidget()) {
    return modal == widget || modal->isAncestorOf(widget);
  }
  const ProgressDialog* dialog = m_progress.dialog();
  return dialog != nullptr && (dialog == widget || dialog->isAncestorOf(widget));
}

bool LongOperation::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Taken as a plain key, so that no shortcut of the windows behind runs; the key itself
      // then goes to the dialog or is held back.
      if (QApplication::activeModalWidget() != nullptr) {
        return false;
      }
      event->accept();
      return true;
    case QEvent::Shortcut:
      return QApplication::activeModalWidget() == nullptr;
    case QEvent::KeyPress:
      if (QApplication::activeModalWidget() == nullptr && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancel();
        return true;
      }
      return !takesInput(watched);
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
      return !takesInput(watched);
    case QEvent::Close:
      // The close box of a window behind the dialog does nothing meanwhile, as behind a modal
      // dialog; the work's own message box may close.
      if (const auto* widget = qobject_cast<const QWidget*>(watched); widget != nullptr && widget->isWindow()) {
        if (!takesInput(watched)) {
          event->ignore();
          return true;
        }
      }
      return false;
    default:
      return false;
  }
}
