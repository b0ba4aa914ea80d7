/*
 * Turns the caller's clock into whole pixels per frame, carrying the remainder between calls.
 */
#include "view/auto_scroll.h"

#include <algorithm>

void AutoScroll::start(std::int64_t nowMs) {
  m_running = true;
  m_lastMs = nowMs;
  m_carried = 0;
}

void AutoScroll::setSpeed(int speed) { m_speed = std::clamp(speed, 0, static_cast<int>(kPixelsPerSecond.size()) - 1); }

bool AutoScroll::faster() {
  const int before = m_speed;
  // setSpeed() clamps, so at the last step this returns false.
  setSpeed(m_speed + 1);
  return m_speed != before;
}

bool AutoScroll::slower() {
  const int before = m_speed;
  setSpeed(m_speed - 1);
  return m_speed != before;
}

int AutoScroll::advance(std::int64_t nowMs) {
  if (!m_running) {
    return 0;
  }
  // A clock that went back counts as no time.
  const std::int64_t elapsed = std::clamp<std::int64_t>(nowMs - m_lastMs, 0, kLongestFrameMs);
  m_lastMs = nowMs;
  // Milliseconds times pixels per second are thousandths of a pixel: at 11 pixels per second, six
  // 16 ms frames reach 1056, giving one pixel and carrying 56.
  m_carried += elapsed * kPixelsPerSecond[static_cast<std::size_t>(m_speed)];
  const std::int64_t pixels = m_carried / 1000;
  m_carried %= 1000;
  return static_cast<int>(pixels);
}
