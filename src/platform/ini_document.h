#pragma once

#include "platform/ini_format.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ScannedLine;

// One key's new line in a rewritten settings file: the value already escaped for the file.
struct IniAssignment {
  std::string section;
  std::string key;
  std::string encodedValue;
};

// The settings file's lines as QSettings reads them (logical lines with quotes and backslash
// continuations, ";" comments, sections merged by name, the last definition of a key winning),
// indexed without decoding a value until it is asked for. The bytes must outlive the document.
class IniDocument {
 public:
  explicit IniDocument(std::string_view bytes);

  std::optional<IniValue> find(std::string_view section, std::string_view key) const;
  // Every key in file order with its full name ("section/key") and its raw value.
  void forEachKey(const std::function<void(const std::string& fullKey, std::string_view rawValue)>& visit) const;

  // The file with the assignments made: every line that set one of their keys is left out, the
  // new lines go to the end of the first block of their section, or into a new section at the
  // end; every other byte stays as it was. The pieces point into the document's bytes and into
  // `inserted`, which must outlive them.
  std::vector<std::string_view> rewrite(const std::vector<IniAssignment>& assignments,
                                        std::vector<std::string>& inserted) const;

 private:
  struct KeyLine {
    std::size_t begin;  // first byte of the line's text; lines are ordered by it
    std::size_t end;    // after its line end (comment and newline included)
    std::size_t keyBegin;
    std::size_t keyLength;
    std::size_t valueBegin;
    std::size_t valueLength;
    std::uint32_t section;  // index into m_sectionNames
    bool plainKey;          // no escape, no group separator, only ASCII: the key is its bytes
  };
  struct SectionBlock {
    std::uint32_t section;
    std::size_t begin;     // after the header line
    std::size_t end;       // where the next header starts
    std::size_t insertAt;  // after the block's last key line
  };

  void scan();
  // Every key line of the block, in order.
  void forEachLineOf(const SectionBlock& block, const std::function<void(const KeyLine&)>& visit) const;
  // The lines of the section whose keys are their bytes: found again in its blocks when first
  // asked for, so that a large section nobody asks for costs one pass and no memory.
  const std::vector<KeyLine>& plainLinesOf(std::string_view section) const;
  // The lines that set section/key, in file order.
  std::vector<KeyLine> linesSetting(std::string_view section, std::string_view key) const;
  bool matches(const KeyLine& line, std::string_view section, std::string_view key) const;
  // QSettings reads the sections in the order of these texts: the top level, then "name/".
  std::string readingRank(std::uint32_t section) const;
  std::string fullKey(const KeyLine& line) const;
  std::string_view rawKey(const KeyLine& line) const { return m_bytes.substr(line.keyBegin, line.keyLength); }
  KeyLine keyLineOf(const ScannedLine& line, std::uint32_t section) const;

  std::string_view m_bytes;
  static constexpr std::uint32_t kTopLevel = 0;
  std::vector<std::string> m_sectionNames;  // unescaped, by section; kTopLevel has none
  std::map<std::string, std::uint32_t, std::less<>> m_sectionIds;  // the named sections
  std::vector<SectionBlock> m_blocks;  // file order
  // Lines whose key goes through an escape or names a nested group: they may set any section's
  // keys, so they are kept from the first pass.
  std::vector<KeyLine> m_escapedLines;
  mutable std::map<std::uint32_t, std::vector<KeyLine>> m_plainLines;
  std::string_view m_endRepair;  // what closes a last line left open by the end of the file
  std::optional<std::size_t> m_openAtEndLine;  // that line's begin, when it sets a key
};
