#pragma once

#include <array>
#include <cstdint>

// A book scrolling by itself: a speed chosen in steps, in pixels per second, turned into whole
// pixels for each frame the screen shows, what is left of a pixel carried to the next frame. The
// clock is the caller's, in milliseconds, so that the steps can be played by hand.
class AutoScroll {
 public:
  // The speeds, from about a line in four seconds to eight lines a second at 16-pixel lines.
  static constexpr std::array<int, 11> kPixelsPerSecond = {4, 6, 8, 11, 16, 22, 32, 45, 64, 90, 128};
  static constexpr int kDefaultSpeed = 3;
  // A frame later than this (a busy machine, a window dragged) moves no further than this would:
  // the text never leaps.
  static constexpr std::int64_t kLongestFrameMs = 100;

  bool running() const { return m_running; }
  void start(std::int64_t nowMs);
  void stop() { m_running = false; }

  // A step of kPixelsPerSecond, held to the table.
  int speed() const { return m_speed; }
  void setSpeed(int speed);
  // One step faster or slower; whether the speed changed.
  bool faster();
  bool slower();

  // The whole pixels to scroll by at a frame shown at that moment; 0 when stopped.
  int advance(std::int64_t nowMs);

 private:
  bool m_running = false;
  int m_speed = kDefaultSpeed;
  std::int64_t m_lastMs = 0;
  std::int64_t m_carried = 0;  // thousandths of a pixel
};
