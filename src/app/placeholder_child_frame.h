#pragma once

#include <QMdiSubWindow>

// An empty child window that stands in for a list window until that window exists: it holds a
// blank widget that takes the focus, and nothing else.
class PlaceholderChildFrame : public QMdiSubWindow {
  Q_OBJECT

 public:
  explicit PlaceholderChildFrame(const QString& title, QWidget* parent = nullptr);
};
