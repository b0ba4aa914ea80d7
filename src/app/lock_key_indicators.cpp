/*
 * Tests one bit of the indicator state for each lock key.
 */
#include "app/lock_key_indicators.h"

namespace {

// The range check keeps the shift defined: index 1 tests mask 2.
bool IsOn(const std::optional<int>& index, std::uint32_t state) {
  return index && *index >= 0 && *index < 32 && (state & (std::uint32_t{1} << *index)) != 0;
}

}  // namespace

LockKeyState LockKeysFromIndicatorState(const LockKeyIndicators& indicators, std::uint32_t state) {
  return LockKeyState{IsOn(indicators.capsLock, state), IsOn(indicators.numLock, state),
                      IsOn(indicators.scrollLock, state)};
}
