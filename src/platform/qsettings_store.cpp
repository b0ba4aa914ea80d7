/*
 * Keeps settings in one INI file through a single QSettings object that every read and write
 * shares. Section and key are joined into a QSettings path. Reads fetch a QVariant and use its
 * type to tell binary blocks from text and numbers. The typed writers all end in write(), which
 * flushes to disk before it reports success.
 */
#include "platform/qsettings_store.h"

#include <QByteArray>
#include <QDir>
#include <QStandardPaths>
#include <QVariant>

namespace {

// QSettings takes the part before the slash as the group, so "View" and "Zoom" give "View/Zoom".
QString KeyPath(std::string_view section, std::string_view key) {
  return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + u'/' +
         QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString QSettingsStore::userFilePath(std::string_view registryKey, std::string_view applicationName) {
  // "Mirostan\Shelvora 1.0" becomes the folders Mirostan/Shelvora 1.0.
  QString folder = FromUtf8(registryKey);
  folder.replace(u'\\', u'/');
  // The generic location has no application folder of its own, so the folders come from
  // registryKey alone.
  const QString configRoot = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return QDir(configRoot).filePath(folder + u'/' + FromUtf8(applicationName) + QStringLiteral(".conf"));
}

QSettingsStore::QSettingsStore(std::string_view registryKey, std::string_view applicationName)
    : QSettingsStore(userFilePath(registryKey, applicationName)) {}

QSettingsStore::QSettingsStore(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

QSettingsStore::~QSettingsStore() { m_settings->sync(); }

QString QSettingsStore::filePath() const { return m_settings->fileName(); }

int QSettingsStore::readInt(std::string_view section, std::string_view key, int defaultValue) const {
  const QVariant value = m_settings->value(KeyPath(section, key));
  if (!value.isValid() || value.typeId() == QMetaType::QByteArray) {
    return defaultValue;
  }
  // A value set in this process may still be an int, while one loaded from the file is a string.
  // Going through text makes 7 and "7" read alike.
  return ParseStoredInt(value.toString().toStdString()).value_or(defaultValue);
}

std::string QSettingsStore::readText(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
  const QVariant value = m_settings->value(KeyPath(section, key));
  // A stored empty text is still valid and is returned as empty; the default covers only a missing
  // key or a binary block.
  if (!value.isValid() || value.typeId() == QMetaType::QByteArray) {
    return std::string(defaultValue);
  }
  if (value.typeId() == QMetaType::QStringList) {
    // An unquoted comma in the file makes a list; the text is what the user wrote.
    return value.toStringList().join(u',').toStdString();
  }
  return value.toString().toStdString();
}

std::optional<std::vector<std::uint8_t>> QSettingsStore::readBinary(std::string_view section,
                                                                    std::string_view key) const {
  const QVariant value = m_settings->value(KeyPath(section, key));
  // A missing key has no type, so this one test rejects it along with text. An empty stored block
  // passes and gives an empty vector, not nullopt.
  if (value.typeId() != QMetaType::QByteArray) {
    return std::nullopt;
  }
  const QByteArray bytes = value.toByteArray();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool QSettingsStore::write(std::string_view section, std::string_view key, const QVariant& value) {
  m_settings->setValue(KeyPath(section, key), value);
  // setValue returns nothing and only changes memory, so status() can tell of a failed file write
  // only after sync().
  m_settings->sync();
  return m_settings->status() == QSettings::NoError;
}

bool QSettingsStore::writeInt(std::string_view section, std::string_view key, int value) {
  return write(section, key, value);
}

bool QSettingsStore::writeText(std::string_view section, std::string_view key,
                               std::string_view value) {
  // Must be a QString: readText and readInt answer a QByteArray with their default.
  return write(section, key, FromUtf8(value));
}

bool QSettingsStore::writeBinary(std::string_view section, std::string_view key,
                                 std::span<const std::uint8_t> value) {
  // The explicit size keeps zero bytes inside the block, and QByteArray copies the data.
  return write(section, key,
               QByteArray(reinterpret_cast<const char*>(value.data()),
                          static_cast<qsizetype>(value.size())));
}
