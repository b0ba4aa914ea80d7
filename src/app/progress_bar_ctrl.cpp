#include "app/progress_bar_ctrl.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionProgressBar>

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

int ProgressBarCtrl::filledPixels(int value) const {
  if (m_fillWidth < 0) {
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    m_fillWidth = std::max(0, style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this).width());
  }
  return static_cast<int>(static_cast<std::int64_t>(m_fillWidth) * value / kScale);
}

void ProgressBarCtrl::display() {
  const int value = static_cast<int>(fillFraction() * kScale);
  if (value == QProgressBar::value()) {
    return;
  }
  const bool seen = isVisible() && filledPixels(value) != m_paintedPixels;
  // The ends always show at once: an empty bar at the start, a full one before it goes.
  const bool due = !m_sinceRepaint.isValid() || m_sinceRepaint.elapsed() >= kRepaintIntervalMs || value == 0 ||
                   value == kScale;
  if (seen && due) {
    setValue(value);  // which repaints by itself when it finds the change large enough
    if (filledPixels(value) != m_paintedPixels) {
      repaint();
    }
    return;
  }
  // Taken without a paint (QProgressBar would repaint on its own rules): shown by the next
  // repaint, or by the event loop once it runs again.
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  setValue(value);
  setUpdatesEnabled(updates);
}

void ProgressBarCtrl::paintEvent(QPaintEvent* event) {
  QProgressBar::paintEvent(event);
  m_paintedPixels = filledPixels(value());
  m_sinceRepaint.start();
}

void ProgressBarCtrl::resizeEvent(QResizeEvent* event) {
  QProgressBar::resizeEvent(event);
  m_fillWidth = -1;
  m_paintedPixels = -1;
}

void ProgressBarCtrl::changeEvent(QEvent* event) {
  QProgressBar::changeEvent(event);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
    m_fillWidth = -1;
    m_paintedPixels = -1;
  }
}
