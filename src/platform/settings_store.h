#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The per-user settings: sections of keys holding integers, texts (UTF-8) or binary blocks.
// Every read has a default; a value of the wrong kind or unreadable reads as absent.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  virtual int readInt(std::string_view section, std::string_view key, int defaultValue) const = 0;
  virtual std::string readText(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const = 0;
  virtual std::optional<std::vector<std::uint8_t>> readBinary(std::string_view section,
                                                              std::string_view key) const = 0;

  // Writes give false when the value could not be stored; callers may ignore it.
  virtual bool writeInt(std::string_view section, std::string_view key, int value) = 0;
  virtual bool writeText(std::string_view section, std::string_view key, std::string_view value) = 0;
  virtual bool writeBinary(std::string_view section, std::string_view key,
                           std::span<const std::uint8_t> value) = 0;
};

// Reads a whole decimal integer (optional sign, surrounding blanks allowed) the way a settings
// file holds one; anything else, or a value outside int, gives nothing.
std::optional<int> ParseStoredInt(std::string_view text);

// Settings held in memory: for tests, and as the store of a program that has no settings file.
class MemorySettingsStore final : public SettingsStore {
 public:
  using Value = std::variant<int, std::string, std::vector<std::uint8_t>>;

  int readInt(std::string_view section, std::string_view key, int defaultValue) const override;
  std::string readText(std::string_view section, std::string_view key,
                       std::string_view defaultValue) const override;
  std::optional<std::vector<std::uint8_t>> readBinary(std::string_view section,
                                                      std::string_view key) const override;
  bool writeInt(std::string_view section, std::string_view key, int value) override;
  bool writeText(std::string_view section, std::string_view key, std::string_view value) override;
  bool writeBinary(std::string_view section, std::string_view key,
                   std::span<const std::uint8_t> value) override;

  const Value* find(std::string_view section, std::string_view key) const;
  bool contains(std::string_view section, std::string_view key) const {
    return find(section, key) != nullptr;
  }
  // Every write so far, in order, as "section/key".
  const std::vector<std::string>& writeLog() const { return m_writeLog; }
  void clearWriteLog() { m_writeLog.clear(); }
  // Makes every later write fail, as a read-only store would.
  void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

 private:
  bool store(std::string_view section, std::string_view key, Value value);

  std::map<std::pair<std::string, std::string>, Value, std::less<>> m_values;
  std::vector<std::string> m_writeLog;
  bool m_readOnly = false;
};
