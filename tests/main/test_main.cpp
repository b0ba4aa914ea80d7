// The widget tests' main: one QApplication on the offscreen platform, and a watchdog that fails
// a test which leaves a modal dialog open.
#include "main/modal_watchdog.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  const ModalWatchdog watchdog;
  return RUN_ALL_TESTS();
}
