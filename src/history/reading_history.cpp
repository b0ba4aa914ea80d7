#include "history/reading_history.h"

#include "platform/settings_store.h"

#include <algorithm>
#include <charconv>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// One "%d": white space skipped, an optional sign, decimal digits. Nothing on a missing or
// overflowing number.
bool ReadDecimal(std::string_view& text, std::int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) {
    ++i;
  }
  if (i < text.size() && text[i] == '+') {
    ++i;
    if (i < text.size() && text[i] == '-') {
      return false;
    }
  }
  const char* begin = text.data() + i;
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(begin, end, value);
  if (error != std::errc()) {
    return false;
  }
  text.remove_prefix(static_cast<std::size_t>(next - text.data()));
  return true;
}

}  // namespace

ReadingHistory::ReadingHistory(SettingsStore& settings) : m_settings(settings) {}

HistoryEntry ReadingHistory::parseSlot(std::string_view text) {
  HistoryEntry entry;
  std::int32_t recordIndex = 0;
  std::int32_t line = 0;
  if (ReadDecimal(text, recordIndex) && ReadDecimal(text, line)) {
    entry.recordIndex = recordIndex;
    entry.firstVisibleLine = line;
    // The third number only when it stands alone: "5x" or "-3" is no place in a text.
    std::int32_t firstChar = 0;
    if (!text.empty() && IsBlank(text.front()) && ReadDecimal(text, firstChar) && firstChar >= 0 &&
        (text.empty() || IsBlank(text.front()))) {
      entry.firstVisibleChar = firstChar;
    }
  }
  return entry;
}

std::string ReadingHistory::formatSlot(const HistoryEntry& entry) {
  std::string text = std::to_string(entry.recordIndex) + " " + std::to_string(entry.firstVisibleLine);
  if (entry.firstVisibleChar >= 0) {
    text += " " + std::to_string(entry.firstVisibleChar);
  }
  return text;
}

void ReadingHistory::load() {
  loadFrom(m_settings);
  // Closes not stored yet stay in front of what the file holds.
  for (const HistoryEntry& entry : m_unsaved) {
    moveToFront(entry);
  }
  m_loaded = true;
}

void ReadingHistory::loadFrom(const SettingsReader& stored) {
  for (int n = 0; n < kSlotCount; ++n) {
    const std::string text = stored.readText(kSettingsSection, std::to_string(n), "-1 0");
    m_slots[static_cast<std::size_t>(n)] = parseSlot(text);
  }
}

void ReadingHistory::writeSlots(SettingsBatch& changes) const {
  for (int n = 0; n < kSlotCount; ++n) {
    changes.setText(kSettingsSection, std::to_string(n), formatSlot(m_slots[static_cast<std::size_t>(n)]));
  }
}

void ReadingHistory::save() {
  SettingsBatch changes;
  writeSlots(changes);
  m_settings.write(changes);
}

void ReadingHistory::ensureLoaded() {
  if (!m_loaded) {
    load();
  }
}

int ReadingHistory::findSlot(std::int32_t recordIndex) const {
  for (int n = 0; n < kSlotCount; ++n) {
    if (m_slots[static_cast<std::size_t>(n)].recordIndex == recordIndex) {
      return n;
    }
  }
  return -1;
}

void ReadingHistory::moveToFront(const HistoryEntry& entry) {
  const int found = findSlot(entry.recordIndex);
  // Everything above the book's old slot (or every slot, when it had none) moves down by one.
  for (int j = found >= 0 ? found : kSlotCount - 1; j > 0; --j) {
    m_slots[static_cast<std::size_t>(j)] = m_slots[static_cast<std::size_t>(j - 1)];
  }
  m_slots[0] = entry;
}

void ReadingHistory::remember(std::int32_t recordIndex, std::int32_t firstVisibleLine,
                              std::int32_t firstVisibleChar) {
  ensureLoaded();
  m_unsaved.push_back(HistoryEntry{recordIndex, firstVisibleLine, std::max<std::int32_t>(-1, firstVisibleChar)});
  saveUnsaved();
}

bool ReadingHistory::flush() { return m_unsaved.empty() || saveUnsaved(); }

bool ReadingHistory::saveUnsaved() {
  // Replaying closes that were moved to the front already changes nothing: each lands where it
  // stands.
  const bool saved = m_settings.update([this](const SettingsReader& stored, SettingsBatch& changes) {
    loadFrom(stored);
    for (const HistoryEntry& entry : m_unsaved) {
      moveToFront(entry);
    }
    writeSlots(changes);
  });
  if (saved) {
    m_unsaved.clear();
  }
  return saved;
}

std::int32_t ReadingHistory::lookup(std::int32_t recordIndex) {
  load();  // another running copy may have closed the book since
  const int found = findSlot(recordIndex);
  return found >= 0 ? m_slots[static_cast<std::size_t>(found)].firstVisibleLine : 0;
}

std::int32_t ReadingHistory::lookupFirstVisibleChar(std::int32_t recordIndex) {
  load();
  const int found = findSlot(recordIndex);
  return found >= 0 ? m_slots[static_cast<std::size_t>(found)].firstVisibleChar : -1;
}

const std::array<HistoryEntry, ReadingHistory::kSlotCount>& ReadingHistory::entries() {
  ensureLoaded();
  return m_slots;
}
