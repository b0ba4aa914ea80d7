#pragma once

#include "app/lock_key_state.h"

#include <cstdint>
#include <optional>

// Where the keyboard's indicators "Caps Lock", "Num Lock" and "Scroll Lock" stand in the X
// server's indicator state (bit n is indicator n); a keymap may lack any of them.
struct LockKeyIndicators {
  std::optional<int> capsLock;
  std::optional<int> numLock;
  std::optional<int> scrollLock;
};

// The lock keys as an indicator state shows them; an indicator the keymap lacks reads as off.
LockKeyState LockKeysFromIndicatorState(const LockKeyIndicators& indicators, std::uint32_t state);
