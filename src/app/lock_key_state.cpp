/*
 * Walks the LED folders once and folds the lights of the keyboards into one state, the ending of a
 * folder's name choosing the key.
 */
#include "app/lock_key_state.h"

#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace {

bool EndsWith(std::string_view text, std::string_view tail) {
  // The length test comes first: a shorter name would make the subtraction wrap.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool LightIsOn(const std::filesystem::path& ledFolder) {
  std::ifstream file(ledFolder / "brightness");
  long brightness = 0;
  // A missing or unreadable file fails the extraction and reads as off.
  return static_cast<bool>(file >> brightness) && brightness > 0;
}

}  // namespace

LockKeyState ReadLockKeyState(const std::filesystem::path& ledsFolder) {
  LockKeyState state;
  std::error_code error;
  std::filesystem::directory_iterator entries(ledsFolder, error);
  if (error) {
    return state;
  }
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    bool* key = EndsWith(name, "::capslock")     ? &state.capsLock
                : EndsWith(name, "::numlock")    ? &state.numLock
                : EndsWith(name, "::scrolllock") ? &state.scrollLock
                                                 : nullptr;
    // A key found on stays on: a later keyboard's dark light cannot clear it.
    if (key != nullptr && !*key) {
      *key = LightIsOn(entry.path());
    }
  }
  return state;
}
