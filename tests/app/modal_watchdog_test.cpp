/*
 * Opens a message box that nothing answers and checks that the watchdog closes it as Escape would
 * after a limit of 200 ms, reporting its class and title once.
 */
#include "main/modal_watchdog.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMessageBox>

#include <chrono>
#include <vector>

namespace {

TEST(ModalWatchdog, AModalBoxThatNobodyAnswersIsClosedAndReported) {
  ModalWatchdog* watchdog = ModalWatchdog::instance();
  ASSERT_NE(watchdog, nullptr) << "the test main runs a watchdog";
  std::vector<QString> reports;
  watchdog->replace(std::chrono::milliseconds(200), [&reports](const QString& description) { reports.push_back(description); });
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Смените Диск"), QStringLiteral("unexpected"),
                  QMessageBox::Ok | QMessageBox::Cancel);
  QElapsedTimer elapsed;
  elapsed.start();
  const int answer = box.exec();
  // The report handler refers to the local vector, so the watchdog gets its own settings back
  // before that vector goes.
  watchdog->restore();
  EXPECT_LT(elapsed.elapsed(), 5000) << "closed by the watchdog, not by a timeout";
  EXPECT_EQ(answer, QMessageBox::Cancel) << "answered as Escape would";
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].contains(QStringLiteral("QMessageBox"))) << reports[0].toStdString();
  EXPECT_TRUE(reports[0].contains(QStringLiteral("Смените Диск"))) << reports[0].toStdString();
}

}  // namespace
