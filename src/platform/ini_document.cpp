#include "platform/ini_document.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<bool, 256> MakeTable(std::string_view members) {
  std::array<bool, 256> table{};
  for (const char c : members) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}

constexpr std::array<bool, 256> kSpace = MakeTable(" \t\n\r\v\f");
constexpr std::array<bool, 256> kLineSpecial = MakeTable("=\n\r\\\";");

bool IsSpace(char c) { return kSpace[static_cast<unsigned char>(c)]; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// A key that unescapes to itself: no escape, no group separator, nothing but ASCII.
bool IsPlainKey(std::string_view raw) {
  return std::none_of(raw.begin(), raw.end(),
                      [](char c) { return c == '%' || c == '\\' || static_cast<unsigned char>(c) >= 0x80; });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsSpace(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

std::string FullName(std::string_view section, std::string_view key) {
  std::string name;
  name.reserve(section.size() + 1 + key.size());
  if (!section.empty()) {
    name += section;
    name += '/';
  }
  name += key;
  return name;
}

}  // namespace

IniDocument::IniDocument(std::string_view bytes) : m_bytes(bytes) {
  m_sectionNames.emplace_back();
  m_sectionIds.emplace("", 0);
  m_plainLinesBySection.emplace_back();
  scan();
}

void IniDocument::scan() {
  const std::string_view b = m_bytes;
  const std::size_t n = b.size();
  std::uint32_t section = 0;
  std::size_t pos = 0;
  // The top level is a block too: keys before the first section header.
  m_blocks.push_back(SectionBlock{0, 0});
  const auto endOfPhysicalLine = [&](std::size_t from) {
    while (from < n && !IsLineEnd(b[from])) {
      ++from;
    }
    if (from < n) {
      const char first = b[from++];
      if (from < n && IsLineEnd(b[from]) && b[from] != first) {
        ++from;
      }
    }
    return from;
  };
  while (true) {
    while (pos < n && IsSpace(b[pos])) {
      ++pos;
    }
    if (pos >= n) {
      break;
    }
    const std::size_t begin = pos;
    if (b[pos] == ';') {
      pos = endOfPhysicalLine(pos);
      continue;
    }
    // One logical line: a line end or ";" ends it outside quotes; a backslash takes the next
    // character with it (a line end after it continues the line).
    bool inQuotes = false;
    bool danglingBackslash = false;
    std::size_t equals = std::string_view::npos;
    std::size_t i = pos;
    while (i < n) {
      while (i < n && !kLineSpecial[static_cast<unsigned char>(b[i])]) {
        ++i;
      }
      if (i >= n) {
        break;
      }
      const char c = b[i];
      if (c == '=') {
        if (!inQuotes && equals == std::string_view::npos) {
          equals = i;
        }
      } else if (c == '\n' || c == '\r' || c == ';') {
        if (!inQuotes) {
          break;
        }
      } else if (c == '\\') {
        danglingBackslash = i + 1 >= n;
        if (i + 1 < n) {
          const char next = b[++i];
          if (i + 1 < n && IsLineEnd(next) && IsLineEnd(b[i + 1]) && b[i + 1] != next) {
            ++i;
          }
        }
      } else {
        inQuotes = !inQuotes;
      }
      ++i;
    }
    const std::size_t contentEnd = i;
    if (contentEnd == n) {
      // A line that runs into the end of the file open would swallow whatever is added after
      // it: a backslash is closed by a line end (a continuation, which adds nothing to the
      // value), a quote by its closing quote.
      m_endRepair = danglingBackslash ? (inQuotes ? "\n\"" : "\n") : (inQuotes ? "\"" : "");
    }
    const std::size_t end = endOfPhysicalLine(contentEnd);
    pos = end;
    if (b[begin] == '[') {
      std::string_view header = b.substr(begin + 1, contentEnd - begin - 1);
      header = Trimmed(header.substr(0, header.find(']')));
      const std::string name = IniUnescapeSection(header);
      const auto [found, inserted] = m_sectionIds.try_emplace(name, static_cast<std::uint32_t>(m_sectionNames.size()));
      if (inserted) {
        m_sectionNames.push_back(name);
        m_plainLinesBySection.emplace_back();
      }
      section = found->second;
      m_blocks.push_back(SectionBlock{section, end});
      continue;
    }
    if (equals == std::string_view::npos) {
      continue;  // no key: QSettings skips such a line too
    }
    std::size_t keyEnd = equals;
    while (keyEnd > begin && (b[keyEnd - 1] == ' ' || b[keyEnd - 1] == '\t')) {
      --keyEnd;
    }
    const auto index = static_cast<std::uint32_t>(m_lines.size());
    if (contentEnd == n) {
      m_openAtEndLine = index;
    }
    m_lines.push_back(KeyLine{begin, end, begin, keyEnd - begin, equals + 1, contentEnd - equals - 1, section});
    if (IsPlainKey(b.substr(begin, keyEnd - begin))) {
      m_plainLinesBySection[section].push_back(index);
    } else {
      m_escapedLines.push_back(index);
    }
    m_blocks.back().insertAt = end;
  }
}

std::string IniDocument::fullKey(const KeyLine& line) const {
  const std::string_view raw = rawKey(line);
  return FullName(m_sectionNames[line.section], IsPlainKey(raw) ? std::string(raw) : IniUnescapeKey(raw));
}

bool IniDocument::matches(const KeyLine& line, std::string_view section, std::string_view key) const {
  const std::string_view raw = rawKey(line);
  if (IsPlainKey(raw)) {
    return m_sectionNames[line.section] == section && raw == key;
  }
  return fullKey(line) == FullName(section, key);
}

std::optional<IniValue> IniDocument::find(std::string_view section, std::string_view key) const {
  std::optional<std::uint32_t> last;
  if (const auto id = m_sectionIds.find(section); id != m_sectionIds.end()) {
    for (const std::uint32_t index : m_plainLinesBySection[id->second]) {
      if (rawKey(m_lines[index]) == key) {
        last = index;
      }
    }
  }
  for (const std::uint32_t index : m_escapedLines) {
    if ((!last || index > *last) && matches(m_lines[index], section, key)) {
      last = index;
    }
  }
  if (!last) {
    return std::nullopt;
  }
  const KeyLine& line = m_lines[*last];
  return IniDecodeValue(m_bytes.substr(line.valueBegin, line.valueLength));
}

void IniDocument::forEachKey(
    const std::function<void(const std::string& fullKey, std::string_view rawValue)>& visit) const {
  for (const KeyLine& line : m_lines) {
    visit(fullKey(line), m_bytes.substr(line.valueBegin, line.valueLength));
  }
}

std::vector<std::string_view> IniDocument::rewrite(const std::vector<IniAssignment>& assignments,
                                                   std::vector<std::string>& inserted) const {
  // The lines to leave out, in file order.
  std::vector<std::uint32_t> dropped;
  for (const IniAssignment& assignment : assignments) {
    if (const auto id = m_sectionIds.find(assignment.section); id != m_sectionIds.end()) {
      for (const std::uint32_t index : m_plainLinesBySection[id->second]) {
        if (rawKey(m_lines[index]) == assignment.key) {
          dropped.push_back(index);
        }
      }
    }
    for (const std::uint32_t index : m_escapedLines) {
      if (matches(m_lines[index], assignment.section, assignment.key)) {
        dropped.push_back(index);
      }
    }
  }
  std::sort(dropped.begin(), dropped.end());
  dropped.erase(std::unique(dropped.begin(), dropped.end()), dropped.end());

  // The new lines, by the place they go: a block of their section, or the end of the file.
  std::map<std::size_t, std::string> insertions;
  std::map<std::string, std::string, std::less<>> newSections;
  for (const IniAssignment& assignment : assignments) {
    std::string line;
    IniAppendEscapedKey(assignment.key, line);
    line += '=';
    line += assignment.encodedValue;
    line += '\n';
    const auto id = m_sectionIds.find(assignment.section);
    const auto block = id == m_sectionIds.end()
                           ? m_blocks.end()
                           : std::find_if(m_blocks.begin(), m_blocks.end(),
                                          [&](const SectionBlock& b) { return b.section == id->second; });
    if (block == m_blocks.end()) {
      newSections[assignment.section] += line;
    } else {
      insertions[block->insertAt] += line;
    }
  }
  std::string sectionsAtEnd;
  for (const auto& [section, lines] : newSections) {
    sectionsAtEnd += '[';
    IniAppendEscapedSection(section, sectionsAtEnd);
    sectionsAtEnd += "]\n";
    sectionsAtEnd += lines;
    sectionsAtEnd += '\n';  // a blank line between sections, as QSettings writes them
  }
  if (!sectionsAtEnd.empty()) {
    sectionsAtEnd.pop_back();
  }

  static constexpr std::string_view kLineEnd = "\n";
  inserted.clear();
  inserted.reserve(insertions.size() + 1);
  std::vector<std::string_view> pieces;
  const auto emit = [&](std::string_view piece) {
    if (!piece.empty()) {
      pieces.push_back(piece);
    }
  };
  // New lines start on a line of their own, whatever ended the text before them.
  const auto startLine = [&] {
    if (!pieces.empty() && !IsLineEnd(pieces.back().back())) {
      pieces.push_back(kLineEnd);
    }
  };
  std::size_t copiedTo = 0;
  auto nextDropped = dropped.begin();
  const auto copyUpTo = [&](std::size_t offset) {
    for (; nextDropped != dropped.end() && m_lines[*nextDropped].begin < offset; ++nextDropped) {
      const KeyLine& line = m_lines[*nextDropped];
      emit(m_bytes.substr(copiedTo, line.begin - copiedTo));
      copiedTo = line.end;
    }
    emit(m_bytes.substr(copiedTo, offset - copiedTo));
    copiedTo = offset;
  };
  bool endRepaired = false;
  const auto repairEndBeforeAdding = [&](std::size_t offset) {
    const bool lastLineLeftOut =
        m_openAtEndLine && std::binary_search(dropped.begin(), dropped.end(), *m_openAtEndLine);
    if (offset == m_bytes.size() && !endRepaired && !lastLineLeftOut) {
      emit(m_endRepair);
      endRepaired = true;
    }
  };
  for (auto& [offset, text] : insertions) {
    copyUpTo(offset);
    repairEndBeforeAdding(offset);
    startLine();
    inserted.push_back(std::move(text));
    pieces.push_back(inserted.back());
  }
  copyUpTo(m_bytes.size());
  if (!sectionsAtEnd.empty()) {
    repairEndBeforeAdding(m_bytes.size());
    startLine();
    if (!pieces.empty()) {
      pieces.push_back(kLineEnd);
    }
    inserted.push_back(std::move(sectionsAtEnd));
    pieces.push_back(inserted.back());
  }
  return pieces;
}
