#pragma once

#include <QProgressBar>

// A progress bar driven the way the long operations drive it: a range from low to high, a
// position that moves by deltas and stops at either end, a step. An empty range shows an empty
// bar (a plain QProgressBar would turn into a busy indicator). Every change that moves the fill
// repaints the bar at once, since no event loop runs while the work goes on.
class ProgressBarCtrl : public QProgressBar {
  Q_OBJECT

 public:
  explicit ProgressBarCtrl(QWidget* parent = nullptr);

  void setRange32(int low, int high);
  void setPosition(int position);
  void deltaPos(int delta);
  void setStep(int step) { m_step = step; }

  int position() const { return m_position; }
  int low() const { return m_low; }
  int high() const { return m_high; }
  int step() const { return m_step; }
  // The share of the bar that is filled, from 0 to 1.
  double fillFraction() const;

 private:
  void display();

  int m_low = 0;
  int m_high = 100;
  int m_position = 0;
  int m_step = 10;
};
