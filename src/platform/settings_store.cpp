#include "platform/settings_store.h"

#include <charconv>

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
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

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

bool MemorySettingsStore::store(std::string_view section, std::string_view key, Value value) {
  if (m_readOnly) {
    return false;
  }
  m_values.insert_or_assign(std::pair{std::string(section), std::string(key)}, std::move(value));
  m_writeLog.push_back(std::string(section) + "/" + std::string(key));
  return true;
}

bool MemorySettingsStore::writeInt(std::string_view section, std::string_view key, int value) {
  return store(section, key, value);
}

bool MemorySettingsStore::writeText(std::string_view section, std::string_view key,
                                    std::string_view value) {
  return store(section, key, std::string(value));
}

bool MemorySettingsStore::writeBinary(std::string_view section, std::string_view key,
                                      std::span<const std::uint8_t> value) {
  return store(section, key, std::vector<std::uint8_t>(value.begin(), value.end()));
}
