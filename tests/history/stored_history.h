#pragma once

#include "history/reading_history.h"

#include <array>
#include <string>

using Slots = std::array<HistoryEntry, ReadingHistory::kSlotCount>;

// The history as a settings file holds it, read by a store of its own.
Slots StoredHistory(const std::string& settingsPath);

// A settings file holding these books in slots 0, 1, ... (each at line 10 times its index)
// beside the font and a section of another program's.
std::string SettingsFileText(std::initializer_list<int> books);
