/*
 * Fills three status bar labels from one reading of the lock keys; the constructor, the event
 * filter and the X server's change signal all go through refresh().
 */
#include "app/lock_key_panes.h"

#include "app/xkb_lock_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>


namespace {

QLabel* AddPane(QStatusBar& statusBar, const QString& text) {
  auto* pane = new QLabel(&statusBar);
  pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pane->setAlignment(Qt::AlignCenter);
  pane->setProperty("indicatorText", text);
  // The width is reserved now because a blank label would otherwise shrink: a text 30 wide in a
  // frame of 1 gets 30 + 8 + 2 = 40.
  pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(text) + 8 + 2 * pane->frameWidth());
  statusBar.addPermanentWidget(pane);
  return pane;
}

void Show(QLabel* pane, bool on) { pane->setText(on ? pane->property("indicatorText").toString() : QString()); }

bool IsLockKey(int key) {
  return key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock;
}

}  // namespace

LockKeyPanes::LockKeyPanes(QStatusBar& statusBar, StateReader reader)
    : QObject(&statusBar),
      m_reader(std::move(reader)),
      m_caps(AddPane(statusBar, QStringLiteral("CAP"))),
      m_num(AddPane(statusBar, QStringLiteral("NUM"))),
      m_scroll(AddPane(statusBar, QStringLiteral("SCRL"))) {
  // Calls the reader at once, so an empty one would throw here.
  refresh();
  qApp->installEventFilter(this);
  // On X11 the server says when an indicator changes, whichever program changed it.
  if (XkbLockKeys* xkb = XkbLockKeys::instance()) {
    connect(xkb, &XkbLockKeys::changed, this, &LockKeyPanes::refresh);
  }
}

LockKeyPanes::~LockKeyPanes() = default;

void LockKeyPanes::refresh() {
  const LockKeyState state = m_reader();
  Show(m_caps, state.capsLock);
  Show(m_num, state.numLock);
  Show(m_scroll, state.scrollLock);
}

bool LockKeyPanes::eventFilter(QObject* watched, QEvent* event) {
  // Activation counts because a key may have changed while another program had the focus.
  if ((event->type() == QEvent::KeyRelease && IsLockKey(static_cast<QKeyEvent*>(event)->key())) ||
      (event->type() == QEvent::ApplicationActivate && watched == qApp)) {
    refresh();
  }
  // False lets the event go on to its receiver.
  return false;
}
