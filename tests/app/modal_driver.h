#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs an action on the modal dialog that the next statement opens, once its event loop runs;
// the action must close the dialog. The dialog is found as the application's modal widget.
template <typename Dialog>
void WhenModal(std::function<void(Dialog&)> action) {
  QTimer::singleShot(0, [action] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      // Nothing to act on: close whatever is modal so that the test fails instead of hanging.
      if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
      }
      return;
    }
    action(*dialog);
  });
}
