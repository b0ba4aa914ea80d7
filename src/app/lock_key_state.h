#pragma once

#include <filesystem>

// Whether Caps Lock, Num Lock and Scroll Lock are on.
struct LockKeyState {
  bool capsLock = false;
  bool numLock = false;
  bool scrollLock = false;

  bool operator==(const LockKeyState&) const = default;
};

// Qt has no portable query for the lock keys, and X11's would tie the program to one display
// server. The kernel shows every keyboard's lock lights as LED folders named "<device>::capslock",
// "::numlock" and "::scrolllock" under /sys/class/leds, whose "brightness" is non-zero while the
// light is on; the display server drives those lights, so they follow the lock state under X11,
// Wayland and the console alike. A key counts as on when any keyboard's light is on. Without such
// folders (a remote session, a container) every key reads as off.
LockKeyState ReadLockKeyState(const std::filesystem::path& ledsFolder = "/sys/class/leds");
