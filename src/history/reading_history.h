#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SettingsBatch;
class SettingsReader;
class SettingsStore;

struct HistoryEntry {
  std::int32_t recordIndex = -1;  // -1: an empty slot
  std::int32_t firstVisibleLine = 0;
  // Where the first visible line began in the text, so that the same text comes back at the top
  // at any width or font; -1 when not stored (a value of the older two-number form).
  std::int32_t firstVisibleChar = -1;
  bool operator==(const HistoryEntry&) const = default;
};

// The sixteen books closed last, most recent first, with the line where the reader stopped and
// the character that line began with. Kept in the settings section "History" as the texts
// "%d %d %d" under the keys "0" to "15"; a reader of the older "%d %d" form reads the first two.
class ReadingHistory {
 public:
  static constexpr int kSlotCount = 16;
  static constexpr std::string_view kSettingsSection = "History";

  explicit ReadingHistory(SettingsStore& settings);

  // Replaces the history in memory by the stored one (with this copy's closes not stored yet).
  void load();
  // Writes all sixteen slots, empty ones as "-1 0", as one change.
  void save();
  // Moves the book to the front with the given line (and its first character, when known) and
  // saves. The move is made on the history as stored at that moment, so that what another
  // running copy stored meanwhile is kept.
  void remember(std::int32_t recordIndex, std::int32_t firstVisibleLine, std::int32_t firstVisibleChar = -1);
  // Saves the closes whose save failed (another copy held the settings, the disk was full), as
  // the next remember would; true when none is left. For the end of the program.
  bool flush();
  // The stored line of the book, or 0; as stored now, by this or another running copy.
  std::int32_t lookup(std::int32_t recordIndex);
  // The stored first character of the book's first visible line, or -1.
  std::int32_t lookupFirstVisibleChar(std::int32_t recordIndex);

  // The slots as last loaded or changed (loads first if nothing was loaded yet in this run).
  const std::array<HistoryEntry, kSlotCount>& entries();

  // A stored slot value: two decimal integers separated by white space, then the first character
  // as a third when it is a whole number of 0 or more (else it reads as not stored); anything
  // after them is ignored. A value that does not begin with two integers gives an empty slot.
  static HistoryEntry parseSlot(std::string_view text);
  static std::string formatSlot(const HistoryEntry& entry);

 private:
  // The history of earlier runs must be in memory before the first lookup or remember of a run.
  void ensureLoaded();
  void loadFrom(const SettingsReader& stored);
  void writeSlots(SettingsBatch& changes) const;
  void moveToFront(const HistoryEntry& entry);
  bool saveUnsaved();
  int findSlot(std::int32_t recordIndex) const;

  SettingsStore& m_settings;
  std::array<HistoryEntry, kSlotCount> m_slots{};
  bool m_loaded = false;
  // Closes whose save failed, oldest first: moved to the front again with the next one.
  std::vector<HistoryEntry> m_unsaved;
};
