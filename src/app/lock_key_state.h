#pragma once

#include <filesystem>

// Whether Caps Lock, Num Lock and Scroll Lock are on.
struct LockKeyState {
  bool capsLock = false;
  bool numLock = false;
  bool scrollLock = false;

  bool operator==(const LockKeyState&) const = default;
};

// The lock keys where the X server cannot be asked (Wayland, the console). The kernel shows every
// keyboard's lock lights as LED folders named "<device>::capslock", "::numlock" and
// "::scrolllock" under /sys/class/leds, whose "brightness" is non-zero while the light is on; a
// key counts as on when any keyboard's light is on. Without such folders (a remote session, a
// container) every key reads as off.
LockKeyState ReadLockKeyState(const std::filesystem::path& ledsFolder = "/sys/class/leds");
