/*
 * Turns shortcuts and the wheel with Ctrl into calls on a ReaderKeyTarget, and works out the text
 * height a step leads to. InstallReaderKeys hangs the shortcuts on a window, and
 * InstallTextSizeWheel puts an event filter on a book's viewport; both end in changeTextSize. The
 * target is held by reference, so it must outlive the actions and the filter.
 */
#include "app/reader_keys.h"

#include "view/book_view.h"

#include <QAction>
#include <QEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QWidget>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>

namespace {

// Has to stay in ascending order, as SteppedTextHeight finds its place by binary search.
constexpr std::array<int, 27> kHeights = {6,  7,  8,  9,  10, 11, 12, 13, 14, 16, 18, 20, 22, 24,
                                                   26, 28, 32, 36, 40, 44, 48, 56, 64, 72, 80, 96, 128};

void AddKeys(QWidget& window, const char* name, QList<QKeySequence> keys, std::function<void()> run) {
  auto* action = new QAction(&window);
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcuts(keys);
  action->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(action, &QAction::triggered, &window, std::move(run));
  window.addAction(action);
}

class TextSizeWheel final : public QObject {
 public:
  TextSizeWheel(ReaderKeyTarget& target, QObject* parent) : QObject(parent), m_target(target) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel) {
      return QObject::eventFilter(watched, event);
    }
    auto* wheel = static_cast<QWheelEvent*>(event);
    // Without Ctrl the event passes on to the view as usual.
    if ((wheel->modifiers() & Qt::ControlModifier) == 0) {
      return false;
    }
    // Fine-grained wheels deliver a notch in parts.
    m_pending += wheel->angleDelta().y();
    // Parts add up to a whole notch of 120 and the rest waits: two parts of 80 make 160, which is
    // one step up with 40 left over.
    while (std::abs(m_pending) >= QWheelEvent::DefaultDeltasPerStep) {
      const bool up = m_pending > 0;
      m_pending -= up ? QWheelEvent::DefaultDeltasPerStep : -QWheelEvent::DefaultDeltasPerStep;
      m_target.changeTextSize(up ? TextSizeStep::Larger : TextSizeStep::Smaller);
    }
    // Taken even when no notch is complete yet, so that the text does not scroll while Ctrl is
    // held.
    return true;
  }

 private:
  ReaderKeyTarget& m_target;
  int m_pending = 0;
};

}  // namespace

// A height between two entries goes to its neighbour: 15 becomes 16 or 14. Beyond the table a step
// never goes the wrong way: 200 stays 200 on Larger and becomes 128 on Smaller.
int SteppedTextHeight(int height, TextSizeStep step) {
  if (step == TextSizeStep::Larger) {
    const auto next = std::upper_bound(kHeights.begin(), kHeights.end(), height);
    return next != kHeights.end() ? *next : std::max(height, kHeights.back());
  }
  if (step == TextSizeStep::Smaller) {
    const auto next = std::lower_bound(kHeights.begin(), kHeights.end(), height);
    return next != kHeights.begin() ? *(next - 1) : std::min(height, kHeights.front());
  }
  return height;
}

void InstallReaderKeys(QWidget& window, ReaderKeyTarget& target) {
  AddKeys(window, "closeChildKeys", {QKeySequence(Qt::CTRL | Qt::Key_F4)}, [&target] { target.closeActiveChild(); });
  AddKeys(window, "fullScreenKeys", {QKeySequence(Qt::Key_F11)}, [&target] { target.toggleFullScreen(); });
  // Qt tells keypad keys apart by a modifier, so they need sequences of their own.
  AddKeys(window, "largerTextKeys",
          {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
           QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus)},
          [&target] { target.changeTextSize(TextSizeStep::Larger); });
  AddKeys(window, "smallerTextKeys",
          {QKeySequence(Qt::CTRL | Qt::Key_Minus), QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus)},
          [&target] { target.changeTextSize(TextSizeStep::Smaller); });
  AddKeys(window, "defaultTextKeys",
          {QKeySequence(Qt::CTRL | Qt::Key_0), QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_0)},
          [&target] { target.changeTextSize(TextSizeStep::Default); });
}

// Qt triggers neither of two actions that share an active shortcut, so the child's own close
// action gives up its keys and the window's Ctrl+F4 is left to work alone.
void HandOverCloseKey(QMdiSubWindow& child) {
  const QKeySequence closeKey(Qt::CTRL | Qt::Key_F4);
  QList<QKeySequence> childKeys = QKeySequence::keyBindings(QKeySequence::Close);
  childKeys.append(closeKey);
  QMenu* menu = child.systemMenu();
  if (menu == nullptr) {
    return;
  }
  for (QAction* action : menu->actions()) {
    const QList<QKeySequence> keys = action->shortcuts();
    const bool closes = std::any_of(keys.begin(), keys.end(),
                                    [&childKeys](const QKeySequence& key) { return childKeys.contains(key); });
    if (closes) {
      action->setShortcuts({});
      // The action has no shortcut left for the menu to show, so the key is written into the text
      // after the tab, in place of what stood there.
      action->setText(action->text().section(u'\t', 0, 0) + u'\t' + closeKey.toString(QKeySequence::NativeText));
    }
  }
}

void InstallTextSizeWheel(CBookView& view, ReaderKeyTarget& target) {
  // The filter is a child of the view and is destroyed with it.
  view.viewport()->installEventFilter(new TextSizeWheel(target, &view));
}
