/*
 * Creates the QApplication on first need; argc and argv are static because Qt keeps referring to
 * them.
 */
#include "bench_application.h"

#include <QApplication>

#include <cstdlib>

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "pagorin_bench";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    new QApplication(argc, argv);
  }
}
