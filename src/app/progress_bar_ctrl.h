#pragma once

#include <QElapsedTimer>
#include <QProgressBar>

// A progress bar driven the way the long operations drive it: a range from low to high, a
// position that moves by deltas and stops at either end, a step. An empty range shows an empty
// bar (a plain QProgressBar would turn into a busy indicator). No event loop runs while the work
// goes on, so the bar repaints itself, but only when its filled length in pixels changes and at
// most about sixty times a second; a change held back shows with the next repaint.
class ProgressBarCtrl : public QProgressBar {
  Q_OBJECT

 public:
  // The least time between two repaints while the work goes on.
  static constexpr int kRepaintIntervalMs = 16;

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

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void display();
  int filledPixels(int value) const;

  int m_low = 0;
  int m_high = 100;
  int m_position = 0;
  int m_step = 10;

  mutable int m_fillWidth = -1;  // the groove's inner width in pixels, measured when first needed
  int m_paintedPixels = -1;      // the filled length of the last paint
  QElapsedTimer m_sinceRepaint;
};
