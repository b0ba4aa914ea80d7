#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The escaping of keys and values in the settings file, as QSettings' INI format has it (UTF-8,
// keys with %XX and %UXXXX, "\" for a group separator, values with C escapes, quotes, comma
// lists and the @ByteArray(...) form), so that files stay readable by either side.

// A value as the file holds it. Qt's own typed forms (@Variant, @Rect, ...), which this program
// never writes, are kept as Other: they read as absent and stay in the file as they were.
struct IniValue {
  enum class Kind { Text, List, Bytes, Other };
  Kind kind = Kind::Other;
  std::string text;               // Text: UTF-8
  std::vector<std::string> list;  // List: UTF-8 elements
  std::vector<std::uint8_t> bytes;
};

// Key and section names: the raw bytes of the file to the UTF-8 name ("\" becomes "/").
std::string IniUnescapeKey(std::string_view raw);
void IniAppendEscapedKey(std::string_view name, std::string& out);
// A section's name as its header holds it: "[General]" is the top level (nothing), a group
// really named General is written "%General"; "[]" is a group with an empty name.
std::optional<std::string> IniUnescapeSection(std::string_view raw);
void IniAppendEscapedSection(std::string_view name, std::string& out);

// The bytes after "=" up to the end of the logical line.
IniValue IniDecodeValue(std::string_view raw);
void IniAppendEncodedText(std::string_view utf8, std::string& out);
void IniAppendEncodedBytes(std::span<const std::uint8_t> bytes, std::string& out);
