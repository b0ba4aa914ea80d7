#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

// The largest time between two turns of the window thread's event loop while something runs:
// a timer at a short interval notes every turn in which it fired, and stop() counts the stretch
// up to its own call as one more.
class UiGapMeter {
 public:
  static constexpr int kIntervalMs = 2;

  UiGapMeter() {
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
  }

  void start() {
    m_largest = 0;
    m_clock.start();
    m_last = 0;
    m_timer.start(kIntervalMs);
  }
  // The largest gap in milliseconds.
  double stop() {
    note();
    m_timer.stop();
    return static_cast<double>(m_largest) / 1e6;
  }

 private:
  void note() {
    const qint64 now = m_clock.nsecsElapsed();
    m_largest = std::max(m_largest, now - m_last);
    m_last = now;
  }

  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  qint64 m_largest = 0;
};
