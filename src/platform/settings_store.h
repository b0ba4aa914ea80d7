#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// Reading the per-user settings: sections of keys holding integers, texts (UTF-8) or binary
// blocks. Every read has a default; a value of the wrong kind or unreadable reads as absent.
class SettingsReader {
 public:
  virtual ~SettingsReader() = default;

  virtual int readInt(std::string_view section, std::string_view key, int defaultValue) const = 0;
  virtual std::string readText(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const = 0;
  virtual std::optional<std::vector<std::uint8_t>> readBinary(std::string_view section,
                                                              std::string_view key) const = 0;
  // The keys that the section holds, in no particular order.
  virtual std::vector<std::string> keysOf(std::string_view section) const = 0;
};

// The key of a full name ("section/key") when it lies in the section.
std::optional<std::string_view> KeyInSection(std::string_view fullKey, std::string_view section);

// The keys of one logical change (a closing book's sixteen slots, a list's widths, the font),
// stored together or not at all. A key set twice keeps its later value.
class SettingsBatch {
 public:
  using Value = std::variant<int, std::string, std::vector<std::uint8_t>>;
  struct Entry {
    std::string section;
    std::string key;
    Value value;
  };

  void setInt(std::string_view section, std::string_view key, int value);
  void setText(std::string_view section, std::string_view key, std::string_view value);
  void setBinary(std::string_view section, std::string_view key, std::span<const std::uint8_t> value);
  void set(std::string_view section, std::string_view key, Value value);
  // The later batch's values win.
  void merge(const SettingsBatch& later);

  const std::vector<Entry>& entries() const { return m_entries; }
  bool empty() const { return m_entries.empty(); }
  void clear() { m_entries.clear(); }

 private:
  std::vector<Entry> m_entries;
};

// A change worked out from the settings as they are stored at that moment (another copy of the
// program may have changed them): it reads `current` and puts what it writes into `changes`.
using SettingsUpdate = std::function<void(const SettingsReader& current, SettingsBatch& changes)>;

// The per-user settings. Writes give false when the values could not be stored; the values are
// kept for reading all the same.
class SettingsStore : public SettingsReader {
 public:
  // Stores the batch as one change.
  virtual bool write(const SettingsBatch& changes) = 0;
  // Runs the change on the current stored settings and stores its batch, with no other copy's
  // change in between.
  virtual bool update(const SettingsUpdate& change) = 0;
  // Stores again what earlier writes could not store and kept in memory (at exit, say); true
  // when nothing is left over. A store that keeps nothing back has nothing to do.
  virtual bool flush() { return true; }

  // One-key changes.
  bool writeInt(std::string_view section, std::string_view key, int value);
  bool writeText(std::string_view section, std::string_view key, std::string_view value);
  bool writeBinary(std::string_view section, std::string_view key, std::span<const std::uint8_t> value);
};

// Reads a whole decimal integer (optional sign, surrounding blanks allowed) the way a settings
// file holds one; anything else, or a value outside int, gives nothing.
std::optional<int> ParseStoredInt(std::string_view text);

// Settings held in memory: for tests, and as the store of a program that has no settings file.
class MemorySettingsStore final : public SettingsStore {
 public:
  using Value = SettingsBatch::Value;

  int readInt(std::string_view section, std::string_view key, int defaultValue) const override;
  std::string readText(std::string_view section, std::string_view key,
                       std::string_view defaultValue) const override;
  std::optional<std::vector<std::uint8_t>> readBinary(std::string_view section,
                                                      std::string_view key) const override;
  std::vector<std::string> keysOf(std::string_view section) const override;
  bool write(const SettingsBatch& changes) override;
  bool update(const SettingsUpdate& change) override;

  const Value* find(std::string_view section, std::string_view key) const;
  bool contains(std::string_view section, std::string_view key) const {
    return find(section, key) != nullptr;
  }
  // Every key written so far, in order, as "section/key".
  const std::vector<std::string>& writeLog() const { return m_writeLog; }
  // How many changes (batches) were stored.
  int changeCount() const { return m_changeCount; }
  void clearWriteLog() {
    m_writeLog.clear();
    m_changeCount = 0;
  }
  // Makes every later write fail, as a read-only store would.
  void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

 private:
  std::map<std::pair<std::string, std::string>, Value, std::less<>> m_values;
  std::vector<std::string> m_writeLog;
  int m_changeCount = 0;
  bool m_readOnly = false;
};
