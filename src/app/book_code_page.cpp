/*
 * Keeps the code page chosen for each book in the settings and converts a book's bytes to code
 * page 1251. A choice is stored as a page name under the record index in decimal, and each reading
 * goes through CodePageNamed, so an unknown name counts as no choice. The conversion builds a
 * table of 256 bytes once per text and then only looks bytes up.
 */
#include "app/book_code_page.h"

#include "platform/codepage.h"
#include "platform/settings_store.h"

#include <array>
#include <vector>

namespace {

constexpr std::string_view kAuto = "Auto";

std::array<char, 256> AnsiBytesOf(const CharacterTable& characters) {
  std::vector<int> ansiOf(0x10000, -1);
  std::vector<int> oemOf(0x10000, -1);
  // Counts down so that the lowest byte wins when two bytes stand for the same character.
  for (int byte = 255; byte >= 0; --byte) {
    ansiOf[AnsiByteToUnicode(static_cast<unsigned char>(byte))] = byte;
    oemOf[PageCharacters(TextCodePage::Dos866)[static_cast<std::size_t>(byte)]] = byte;
  }
  // The replacement character must not count as a match in 1251.
  ansiOf[0xFFFD] = -1;
  std::array<char, 256> table{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    const char16_t c = characters[byte];
    const int ansi = byte < 0x80 ? static_cast<int>(byte) : ansiOf[c];
    const int oem = oemOf[c];
    // 1251 itself comes first, then the 866 conversion, then '?'. In an 866 book, byte 0x80
    // (U+0410) becomes 0xC0, while 0xC4 (U+2500) is missing from 1251 and goes through
    // OemByteToAnsi.
    table[byte] = static_cast<char>(ansi >= 0 ? ansi : oem >= 0x80 ? OemByteToAnsi(static_cast<unsigned char>(oem)) : '?');
  }
  return table;
}

}  // namespace

std::optional<TextCodePage> CodePageNamed(std::string_view name) {
  for (const TextCodePage page : {TextCodePage::Dos866, TextCodePage::Koi8R, TextCodePage::Windows1251, TextCodePage::Utf8}) {
    if (name == CodePageName(page)) {
      return page;
    }
  }
  return std::nullopt;
}

std::optional<TextCodePage> StoredCodePage(const SettingsReader& settings, std::int32_t recordIndex) {
  return CodePageNamed(settings.readText(kCodePageSection, std::to_string(recordIndex), std::string(kAuto)));
}

std::map<std::int32_t, TextCodePage> StoredCodePages(const SettingsReader& settings) {
  std::map<std::int32_t, TextCodePage> pages;
  for (const std::string& key : settings.keysOf(kCodePageSection)) {
    const std::optional<int> record = ParseStoredInt(key);
    // A key such as "007" must be skipped even if it parses as 7, because StoredCodePage would
    // look up "7" instead.
    if (!record || std::to_string(*record) != key) {
      continue;  // only the keys that RememberCodePage writes
    }
    if (const std::optional<TextCodePage> page = StoredCodePage(settings, *record)) {
      pages.emplace(*record, *page);
    }
  }
  return pages;
}

bool RememberCodePage(SettingsStore& settings, std::int32_t recordIndex, std::optional<TextCodePage> choice) {
  if (StoredCodePage(settings, recordIndex) == choice) {
    return false;
  }
  settings.writeText(kCodePageSection, std::to_string(recordIndex), choice ? CodePageName(*choice) : kAuto);
  // Reads the choice back, so a write that did not take gives false.
  return StoredCodePage(settings, recordIndex) == choice;
}

std::string AnsiBookText(std::string_view text, const CharacterTable& characters) {
  const std::array<char, 256> table = AnsiBytesOf(characters);
  std::string ansi(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    ansi[i] = table[static_cast<unsigned char>(text[i])];
  }
  return ansi;
}
