/*
 * Holds what settings stores share, parsing of stored integers, splitting of full names and
 * batches of changes, together with a store that lives in memory. The one-key writes of
 * SettingsStore wrap their value in a batch and call the virtual write(), so a store has a single
 * way in for them. MemorySettingsStore keeps typed values under pairs of section and key, and
 * converts between numbers and text when it is read.
 */
#include "platform/settings_store.h"

#include <charconv>

// Trims blanks, takes one optional plus, and lets from_chars do the rest: " +12 " gives 12 and
// "-5" gives -5.
std::optional<int> ParseStoredInt(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // from_chars takes a minus itself; after a plus it would make a second sign.
    if (!text.empty() && text.front() == '-') {
      return std::nullopt;
    }
  }
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so the end must be checked as well:
  // "12px" parses 12 but stops before "p". A lone "+" is empty by now, and 99999999999 comes back
  // with a range error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The size test comes first, so that the index of the slash lies inside the name. For section
// "List", "List/x" gives "x", while "List A/x" has a blank where the slash must be and gives
// nothing. Later slashes belong to the key: "List/a/b" gives "a/b". The result is a view into
// fullKey and lasts no longer than it.
std::optional<std::string_view> KeyInSection(std::string_view fullKey, std::string_view section) {
  if (fullKey.size() <= section.size() || !fullKey.starts_with(section) || fullKey[section.size()] != '/') {
    return std::nullopt;
  }
  return fullKey.substr(section.size() + 1);
}

std::vector<std::string> MemorySettingsStore::keysOf(std::string_view section) const {
  std::vector<std::string> keys;
  for (const auto& [name, value] : m_values) {
    if (name.first == section) {
      keys.push_back(name.second);
    }
  }
  return keys;
}

// The pointer leads into the map. A later write of the same key replaces the value in place, so
// what it points to changes then.
const MemorySettingsStore::Value* MemorySettingsStore::find(std::string_view section,
                                                            std::string_view key) const {
  const auto found = m_values.find(std::pair{std::string(section), std::string(key)});
  return found == m_values.end() ? nullptr : &found->second;
}

int MemorySettingsStore::readInt(std::string_view section, std::string_view key,
                                 int defaultValue) const {
  const Value* value = find(section, key);
  if (value == nullptr) {
    return defaultValue;
  }
  if (const int* number = std::get_if<int>(value)) {
    return *number;
  }
  // Text that holds a number reads as one, as it does from a file, where numbers are stored as
  // text.
  if (const std::string* text = std::get_if<std::string>(value)) {
    return ParseStoredInt(*text).value_or(defaultValue);
  }
  return defaultValue;
}

std::string MemorySettingsStore::readText(std::string_view section, std::string_view key,
                                          std::string_view defaultValue) const {
  const Value* value = find(section, key);
  if (value == nullptr) {
    return std::string(defaultValue);
  }
  if (const std::string* text = std::get_if<std::string>(value)) {
    return *text;
  }
  // The other direction: a stored 7 reads as "7". A binary block has no text form and gives the
  // default.
  if (const int* number = std::get_if<int>(value)) {
    return std::to_string(*number);
  }
  return std::string(defaultValue);
}

std::optional<std::vector<std::uint8_t>> MemorySettingsStore::readBinary(std::string_view section,
                                                                         std::string_view key) const {
  const Value* value = find(section, key);
  if (value == nullptr) {
    return std::nullopt;
  }
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(value)) {
    return *bytes;
  }
  return std::nullopt;
}

bool MemorySettingsStore::write(const SettingsBatch& changes) {
  if (m_readOnly) {
    return false;
  }
  for (const SettingsBatch::Entry& entry : changes.entries()) {
    m_values.insert_or_assign(std::pair{entry.section, entry.key}, entry.value);
    m_writeLog.push_back(entry.section + "/" + entry.key);
  }
  // Counts batches, not keys: three keys in one batch add three lines to the log and one here. An
  // empty batch counts too.
  ++m_changeCount;
  return true;
}

bool MemorySettingsStore::update(const SettingsUpdate& change) {
  SettingsBatch changes;
  // The change reads this store while its writes gather in the batch, so it sees the old values
  // until it has returned.
  change(*this, changes);
  return write(changes);
}

// Keeps at most one entry for a section and key. Setting a to 1, b to 2 and then a to 3 leaves
// a=3, b=2: the later value takes the earlier place. The search is linear, which suits batches of
// a few keys.
void SettingsBatch::set(std::string_view section, std::string_view key, Value value) {
  for (Entry& entry : m_entries) {
    if (entry.section == section && entry.key == key) {
      entry.value = std::move(value);
      return;
    }
  }
  m_entries.push_back(Entry{std::string(section), std::string(key), std::move(value)});
}

void SettingsBatch::setInt(std::string_view section, std::string_view key, int value) { set(section, key, value); }

void SettingsBatch::setText(std::string_view section, std::string_view key, std::string_view value) {
  set(section, key, std::string(value));
}

void SettingsBatch::setBinary(std::string_view section, std::string_view key, std::span<const std::uint8_t> value) {
  set(section, key, std::vector<std::uint8_t>(value.begin(), value.end()));
}

// Goes through set(), so a key in both batches ends with the later value and new keys follow at
// the end.
void SettingsBatch::merge(const SettingsBatch& later) {
  for (const Entry& entry : later.entries()) {
    set(entry.section, entry.key, entry.value);
  }
}

// As a batch of one key, the value is subject to the same rules as a larger change, including what
// the store does when it cannot write.
bool SettingsStore::writeInt(std::string_view section, std::string_view key, int value) {
  SettingsBatch changes;
  changes.setInt(section, key, value);
  return write(changes);
}

bool SettingsStore::writeText(std::string_view section, std::string_view key, std::string_view value) {
  SettingsBatch changes;
  changes.setText(section, key, value);
  return write(changes);
}

bool SettingsStore::writeBinary(std::string_view section, std::string_view key, std::span<const std::uint8_t> value) {
  SettingsBatch changes;
  changes.setBinary(section, key, value);
  return write(changes);
}
