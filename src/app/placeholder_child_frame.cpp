/*
 * Builds a titled child window around one blank widget that can take the focus.
 */
#include "app/placeholder_child_frame.h"

PlaceholderChildFrame::PlaceholderChildFrame(const QString& title, QWidget* parent) : QMdiSubWindow(parent) {
  auto* content = new QWidget(this);
  content->setFocusPolicy(Qt::StrongFocus);
  setWidget(content);
  setWindowTitle(title);
}
