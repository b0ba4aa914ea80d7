#pragma once

#include "app/lock_key_state.h"

#include <QObject>

#include <functional>

class QLabel;
class QStatusBar;

// The CAP, NUM and SCRL panes at the right of the status bar, each in a sunken frame: each shows
// its text while its key is on and stays blank, at the same width, while it is off. The state is
// read again whenever a lock key is released, whenever the application becomes active, and on
// X11 whenever the server reports that an indicator changed, whichever program changed it.
class LockKeyPanes : public QObject {
  Q_OBJECT

 public:
  using StateReader = std::function<LockKeyState()>;

  LockKeyPanes(QStatusBar& statusBar, StateReader reader);
  ~LockKeyPanes() override;

  void refresh();

  QLabel* capsPane() const { return m_caps; }
  QLabel* numPane() const { return m_num; }
  QLabel* scrollPane() const { return m_scroll; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  StateReader m_reader;
  QLabel* m_caps;
  QLabel* m_num;
  QLabel* m_scroll;
};
