#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

// Closes a modal dialog that stays open longer than any scripted answer takes, and reports it, so
// that a test which opens an unexpected box fails at once instead of hanging until the suite's
// timeout. Scripted answers (WhenModal) act on the dialog's first turn of its event loop.
class ModalWatchdog : public QObject {
  Q_OBJECT

 public:
  using Report = std::function<void(const QString& description)>;

  // The report is a failure of the running test unless a test replaces it.
  explicit ModalWatchdog(std::chrono::milliseconds limit = std::chrono::seconds(5));

  static ModalWatchdog* instance();

  // For the watchdog's own test: another limit and another report, until restore().
  void replace(std::chrono::milliseconds limit, Report report);
  void restore();

 private:
  void check();

  std::chrono::milliseconds m_defaultLimit;
  std::chrono::milliseconds m_limit;
  Report m_report;
  QTimer m_timer;
  QPointer<QWidget> m_seen;
  std::chrono::steady_clock::time_point m_seenSince;
};
