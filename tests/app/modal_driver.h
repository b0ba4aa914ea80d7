#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs an action on the modal dialog that the next statement opens, once its event loop runs;
// the action must close the dialog. The dialog is found as the application's modal widget. Until
// it shows, the event loops that run meanwhile (those of the long operations) look again.
// The looks end with the test that asked for them.
template <typename Dialog>
void WhenModal(std::function<void(Dialog&)> action, int looksLeft = 3000) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  QTimer::singleShot(looksLeft == 3000 ? 0 : 10, [action, looksLeft, test] {
    if (::testing::UnitTest::GetInstance()->current_test_info() != test) {
      return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
      if (looksLeft > 0) {
        WhenModal<Dialog>(action, looksLeft - 1);
      }
      return;
    }
    auto* dialog = qobject_cast<Dialog*>(modal);
    if (dialog == nullptr) {
      // Another dialog than the one expected: closed, so that the test fails instead of hanging.
      modal->close();
      return;
    }
    action(*dialog);
  });
}
