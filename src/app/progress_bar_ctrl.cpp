#include "app/progress_bar_ctrl.h"

#include <algorithm>
#include <cstdint>

namespace {

// The bar's own scale, fine enough that every visible pixel of fill is a step of it.
constexpr int kScale = 10000;

}  // namespace

ProgressBarCtrl::ProgressBarCtrl(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  QProgressBar::setRange(0, kScale);
  display();
}

void ProgressBarCtrl::setRange32(int low, int high) {
  m_low = low;
  m_high = std::max(low, high);
  m_position = std::clamp(m_position, m_low, m_high);
  display();
}

void ProgressBarCtrl::setPosition(int position) {
  m_position = std::clamp(position, m_low, m_high);
  display();
}

void ProgressBarCtrl::deltaPos(int delta) {
  // In 64 bits, so that a large delta cannot wrap past either end.
  const std::int64_t moved = static_cast<std::int64_t>(m_position) + delta;
  m_position = static_cast<int>(std::clamp<std::int64_t>(moved, m_low, m_high));
  display();
}

double ProgressBarCtrl::fillFraction() const {
  if (m_high == m_low) {
    return 0.0;
  }
  return static_cast<double>(static_cast<std::int64_t>(m_position) - m_low) /
         static_cast<double>(static_cast<std::int64_t>(m_high) - m_low);
}

void ProgressBarCtrl::display() {
  const int value = static_cast<int>(fillFraction() * kScale);
  if (value != QProgressBar::value()) {
    setValue(value);
    if (isVisible()) {
      repaint();
    }
  }
}
