#pragma once

#include "reading/decoded_book.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class SettingsReader;
class SettingsStore;

// The code page the reader chose for a book, by its record index in the section CodePage
// ("866", "KOI8-R", "1251", "UTF-8"); none (the check's choice) for a book not there.
inline constexpr std::string_view kCodePageSection = "CodePage";
std::optional<TextCodePage> StoredCodePage(const SettingsReader& settings, std::int32_t recordIndex);
// True when the stored choice changed.
bool RememberCodePage(SettingsStore& settings, std::int32_t recordIndex, std::optional<TextCodePage> choice);
// Every book the reader chose a code page for, by record index.
std::map<std::int32_t, TextCodePage> StoredCodePages(const SettingsReader& settings);
// The page of a name that CodePageName gives; none for any other text (the check's choice).
std::optional<TextCodePage> CodePageNamed(std::string_view name);

// A book's text in code page 1251, character for character, for the full-text index and its
// hits: the box drawing that 1251 lacks as the ASCII look-alikes that the catalogue's conversion
// gives them, whatever else it lacks as '?'. A book in 866 gives what it always gave.
std::string AnsiBookText(std::string_view text, const CharacterTable& characters);
