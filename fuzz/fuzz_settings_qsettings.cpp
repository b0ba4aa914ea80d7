// Any settings file reads through the settings file store as QSettings reads it: every text,
// list and binary value QSettings finds, the store finds the same.
#include "platform/ini_document.h"
#include "platform/settings_file_store.h"

#include <QSettings>
#include <QStringList>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// QSettings keeps the files it read by name; every input gets a name of its own.
std::string NextScratchFile() {
  static int count = 0;
  return "/tmp/pagorin-fuzz-qsettings-" + std::to_string(::getpid()) + "-" + std::to_string(++count) + ".conf";
}

std::string TextAsQSettingsGivesIt(const QVariant& value) {
  if (value.typeId() == QMetaType::QStringList) {
    return value.toStringList().join(u',').toStdString();
  }
  return value.toString().toStdString();
}

// QSettings reads "@Variant(...)" and "@DateTime(...)", in a list too, with QDataStream, which
// reserves what the counts in the stream say: gigabytes for a few bytes. The store keeps every
// typed form aside; a file that holds one is not given to QSettings.
bool HoldsTypedForm(std::string_view bytes) {
  bool typed = false;
  IniDocument(bytes).forEachKey([&typed](const std::string&, std::string_view rawValue) {
    typed = typed || IniDecodeValue(rawValue).kind == IniValue::Kind::Other;
  });
  return typed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (HoldsTypedForm(std::string_view(reinterpret_cast<const char*>(data), size))) {
    return 0;
  }
  const std::string path = NextScratchFile();
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
  {
    const SettingsFileStore store(path);
    const QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    // The program names its keys in UTF-8, where a lone surrogate reads as "?": names that only
    // that tells apart are one name to it, and it finds the value of one of them.
    std::map<std::string, std::vector<QString>> names;
    for (const QString& name : settings.allKeys()) {
      names[name.toStdString()].push_back(name);
    }
    for (const auto& [fullKey, spellings] : names) {
      const std::size_t slash = fullKey.rfind('/');
      if (slash == std::string::npos || slash + 1 == fullKey.size() || fullKey.front() == '/' ||
          fullKey.find("//") != std::string::npos) {
        // The top level or an empty key: nothing this program reads; and a name with an empty
        // group (a "[]" section, a "\\" in a key) that QSettings itself cannot read back.
        continue;
      }
      const std::string section = fullKey.substr(0, slash);
      const std::string key = fullKey.substr(slash + 1);
      const std::optional<std::vector<std::uint8_t>> bytes = store.readBinary(section, key);
      const std::string text = store.readText(section, key, "");
      const bool found = std::any_of(spellings.begin(), spellings.end(), [&](const QString& name) {
        const QVariant value = settings.value(name);
        if (value.typeId() == QMetaType::QByteArray) {
          return bytes && std::string(bytes->begin(), bytes->end()) == value.toByteArray().toStdString();
        }
        if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QStringList) {
          return text == TextAsQSettingsGivesIt(value);
        }
        return true;  // a typed value: nothing this program reads
      });
      if (!found) {
        std::abort();
      }
    }
  }
  std::remove(path.c_str());
  return 0;
}
