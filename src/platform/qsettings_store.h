#pragma once

#include "platform/settings_store.h"

#include <QSettings>
#include <QString>

#include <memory>

// The settings file of the user: ~/.config/Mirostan/Shelvora 1.0/Pagorin.conf (XDG_CONFIG_HOME
// honoured). Sections are groups, keys are keys; binary blocks stay binary.
class QSettingsStore final : public SettingsStore {
 public:
  // The user's own file for the given registry-style key and application name.
  QSettingsStore(std::string_view registryKey, std::string_view applicationName);
  // A settings file at an explicit path (tests, tools).
  explicit QSettingsStore(const QString& filePath);
  ~QSettingsStore() override;

  static QString userFilePath(std::string_view registryKey, std::string_view applicationName);
  QString filePath() const;

  int readInt(std::string_view section, std::string_view key, int defaultValue) const override;
  std::string readText(std::string_view section, std::string_view key,
                       std::string_view defaultValue) const override;
  std::optional<std::vector<std::uint8_t>> readBinary(std::string_view section,
                                                      std::string_view key) const override;
  bool writeInt(std::string_view section, std::string_view key, int value) override;
  bool writeText(std::string_view section, std::string_view key, std::string_view value) override;
  bool writeBinary(std::string_view section, std::string_view key,
                   std::span<const std::uint8_t> value) override;

 private:
  bool write(std::string_view section, std::string_view key, const QVariant& value);

  std::unique_ptr<QSettings> m_settings;
};
