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

// What QSettings passes over before a line; a key and a section name are trimmed of all white
// space, vertical tab and form feed too.
constexpr std::array<bool, 256> kLineSpace = MakeTable(" \t\n\r");
constexpr std::array<bool, 256> kWhiteSpace = MakeTable(" \t\n\r\v\f");

bool IsSpace(char c) { return kLineSpace[static_cast<unsigned char>(c)]; }
bool IsWhiteSpace(char c) { return kWhiteSpace[static_cast<unsigned char>(c)]; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsWhiteSpace(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// A key's whole name: "section/key", or the key alone at the top level.
std::string FullName(const std::string* section, std::string_view key) {
  std::string name;
  if (section != nullptr) {
    name.reserve(section->size() + 1 + key.size());
    name += *section;
    name += '/';
  }
  name += key;
  return name;
}

}  // namespace

// One logical line of the file, as QSettings' reader splits it.
struct ScannedLine {
  std::size_t begin = 0;       // first byte of its text (blank space before it skipped)
  std::size_t contentEnd = 0;  // where the line end, a ";" or the end of the file stopped it
  std::size_t end = 0;         // after its physical line end
  std::size_t equals = std::string_view::npos;
  bool plainKey = true;        // nothing before the "=" that an unescape would change
  bool comment = false;
  bool openAtEnd = false;      // ran into the end of the file inside a quote or after a backslash
  std::string_view repair;     // what closes it then
};

namespace {

// Where the scan of a line must look next: only at what changes something in the part of the
// line it is in. Before the "=" a "%" or a byte from 0x80 on makes the key need unescaping, and
// a "/" names a group inside the section; inside quotes line ends, ";" and "=" are text.
constexpr std::array<bool, 256> MakeStops(std::string_view members, bool high) {
  std::array<bool, 256> table = MakeTable(members);
  for (std::size_t c = 0x80; high && c < table.size(); ++c) {
    table[c] = true;
  }
  return table;
}
constexpr std::array<bool, 256> kKeyStops = MakeStops("=\n\r\\\";%/", true);
constexpr std::array<bool, 256> kValueStops = MakeStops("\n\r\\\";", false);
constexpr std::array<bool, 256> kQuotedKeyStops = MakeStops("\\\"%/", true);
constexpr std::array<bool, 256> kQuotedValueStops = MakeStops("\\\"", false);

std::size_t NextStop(std::string_view b, std::size_t i, bool inKey, bool inQuotes) {
  const std::array<bool, 256>& stops =
      inQuotes ? (inKey ? kQuotedKeyStops : kQuotedValueStops) : (inKey ? kKeyStops : kValueStops);
  while (i < b.size() && !stops[static_cast<unsigned char>(b[i])]) {
    ++i;
  }
  return i;
}

std::size_t EndOfPhysicalLine(std::string_view b, std::size_t from) {
  const std::size_t n = b.size();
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
}

// The logical line that starts at or after `pos`, into `line`; false at the end of the file. A line end or
// ";" ends it outside quotes; a backslash takes the next character with it (a line end after
// it continues the line).
bool ScanLine(std::string_view b, std::size_t pos, ScannedLine& line) {
  const std::size_t n = b.size();
  while (pos < n && IsSpace(b[pos])) {
    ++pos;
  }
  if (pos >= n) {
    return false;
  }
  line = ScannedLine{};
  line.begin = pos;
  if (b[pos] == ';') {
    line.comment = true;
    line.contentEnd = line.end = EndOfPhysicalLine(b, pos);
    return true;
  }
  bool inQuotes = false;
  bool danglingBackslash = false;
  char escapedLineEndLast = 0;  // the line end taken by a backslash, when it ends the file
  std::size_t i = pos;
  while ((i = NextStop(b, i, line.equals == std::string_view::npos, inQuotes)) < n) {
    const char c = b[i];
    const bool inKey = line.equals == std::string_view::npos;
    if (c == '=') {
      if (!inQuotes && inKey) {
        line.equals = i;
      }
    } else if (c == '\n' || c == '\r' || c == ';') {
      if (!inQuotes) {
        break;
      }
    } else if (c == '\\') {
      line.plainKey = line.plainKey && !inKey;
      danglingBackslash = i + 1 >= n;
      if (i + 1 < n) {
        const char next = b[++i];
        if (i + 1 < n && IsLineEnd(next) && IsLineEnd(b[i + 1]) && b[i + 1] != next) {
          ++i;
        }
        escapedLineEndLast = IsLineEnd(next) && i + 1 >= n ? next : 0;
      }
    } else if (c == '"') {
      inQuotes = !inQuotes;
    } else {
      line.plainKey = line.plainKey && !inKey;  // "%", "/" or a byte from 0x80 on
    }
    ++i;
  }
  line.contentEnd = std::min(i, n);
  if (line.contentEnd == n && (inQuotes || danglingBackslash || escapedLineEndLast != 0)) {
    // It would swallow whatever is added after it. A backslash takes a line end with it (a
    // continuation, which adds nothing to the value) and the next one ends the line; a quote is
    // closed by its closing quote. After a continuation by a lone "\r" a "\n" would pair with
    // it and continue the line again: a "\r" of its own ends it.
    line.openAtEnd = true;
    if (inQuotes) {
      line.repair = danglingBackslash ? "\n\"" : "\"";
    } else if (danglingBackslash) {
      line.repair = "\n\n";
    } else {
      line.repair = escapedLineEndLast == '\r' ? "\r\n" : "\n";
    }
  }
  line.end = EndOfPhysicalLine(b, line.contentEnd);
  return true;
}

}  // namespace

IniDocument::IniDocument(std::string_view bytes) : m_bytes(bytes) {
  m_sectionNames.emplace_back();  // the top level, which no name finds
  scan();
}

void IniDocument::scan() {
  const std::string_view b = m_bytes;
  // The top level is a block too: keys before the first section header.
  m_blocks.push_back(SectionBlock{0, 0, b.size(), 0});
  ScannedLine line;
  for (bool more = ScanLine(b, 0, line); more; more = ScanLine(b, line.end, line)) {
    if (line.openAtEnd) {
      m_endRepair = line.repair;
    }
    if (line.comment) {
      continue;
    }
    if (b[line.begin] == '[') {
      std::string_view header = b.substr(line.begin + 1, line.contentEnd - line.begin - 1);
      header = Trimmed(header.substr(0, header.find(']')));
      const std::optional<std::string> name = IniUnescapeSection(header);
      std::uint32_t section = kTopLevel;
      if (name) {
        const auto [found, inserted] = m_sectionIds.try_emplace(*name, static_cast<std::uint32_t>(m_sectionNames.size()));
        if (inserted) {
          m_sectionNames.push_back(*name);
        }
        section = found->second;
      }
      m_blocks.back().end = line.begin;
      m_blocks.push_back(SectionBlock{section, line.end, b.size(), line.end});
      continue;
    }
    if (line.equals == std::string_view::npos) {
      continue;  // no key: QSettings skips such a line too
    }
    if (line.openAtEnd) {
      m_openAtEndLine = line.begin;
    }
    m_blocks.back().insertAt = line.end;
    if (!line.plainKey) {
      m_escapedLines.push_back(keyLineOf(line, m_blocks.back().section));
    }
  }
}

void IniDocument::forEachLineOf(const SectionBlock& block, const std::function<void(const KeyLine&)>& visit) const {
  const std::string_view b = m_bytes.substr(0, block.end);
  ScannedLine line;
  for (bool more = ScanLine(b, block.begin, line); more; more = ScanLine(b, line.end, line)) {
    if (line.comment || line.equals == std::string_view::npos) {
      continue;
    }
    visit(keyLineOf(line, block.section));
  }
}

IniDocument::KeyLine IniDocument::keyLineOf(const ScannedLine& line, std::uint32_t section) const {
  const std::string_view key = Trimmed(m_bytes.substr(line.begin, line.equals - line.begin));
  return KeyLine{line.begin,      line.end, static_cast<std::size_t>(key.data() - m_bytes.data()), key.size(),
                 line.equals + 1, line.contentEnd - line.equals - 1, section, line.plainKey};
}

const std::vector<IniDocument::KeyLine>& IniDocument::plainLinesOf(std::string_view section) const {
  static const std::vector<KeyLine> kNone;
  const auto id = m_sectionIds.find(section);
  if (id == m_sectionIds.end()) {
    return kNone;
  }
  const auto cached = m_plainLines.try_emplace(id->second);
  std::vector<KeyLine>& lines = cached.first->second;
  if (cached.second) {
    for (const SectionBlock& block : m_blocks) {
      if (block.section == id->second) {
        forEachLineOf(block, [&lines](const KeyLine& line) {
          if (line.plainKey) {
            lines.push_back(line);
          }
        });
      }
    }
  }
  return lines;
}

std::string IniDocument::readingRank(std::uint32_t section) const {
  return section == kTopLevel ? std::string() : m_sectionNames[section] + "/";
}

std::string IniDocument::fullKey(const KeyLine& line) const {
  const std::string_view raw = rawKey(line);
  return FullName(line.section == kTopLevel ? nullptr : &m_sectionNames[line.section],
                  line.plainKey ? std::string(raw) : IniUnescapeKey(raw));
}

bool IniDocument::matches(const KeyLine& line, std::string_view section, std::string_view key) const {
  if (line.plainKey) {
    // A plain key at the top level has no "/" and so is no section's key.
    return line.section != kTopLevel && m_sectionNames[line.section] == section && rawKey(line) == key;
  }
  const std::string wanted(section);
  return fullKey(line) == FullName(&wanted, key);
}

std::vector<IniDocument::KeyLine> IniDocument::linesSetting(std::string_view section, std::string_view key) const {
  std::vector<KeyLine> lines;
  for (const KeyLine& line : plainLinesOf(section)) {
    if (rawKey(line) == key) {
      lines.push_back(line);
    }
  }
  for (const KeyLine& line : m_escapedLines) {
    if (matches(line, section, key)) {
      lines.push_back(line);
    }
  }
  // QSettings reads the sections in the order of their names and, within one, its lines in
  // file order; a later definition wins.
  const auto order = [this](const KeyLine& line) { return std::pair(readingRank(line.section), line.begin); };
  std::sort(lines.begin(), lines.end(), [&](const KeyLine& a, const KeyLine& b) { return order(a) < order(b); });
  return lines;
}

std::optional<IniValue> IniDocument::find(std::string_view section, std::string_view key) const {
  const std::vector<KeyLine> lines = linesSetting(section, key);
  if (lines.empty()) {
    return std::nullopt;
  }
  return IniDecodeValue(m_bytes.substr(lines.back().valueBegin, lines.back().valueLength));
}

void IniDocument::forEachKey(
    const std::function<void(const std::string& fullKey, std::string_view rawValue)>& visit) const {
  // In the order QSettings reads them, so that a later definition wins as it does there.
  std::vector<const SectionBlock*> blocks;
  for (const SectionBlock& block : m_blocks) {
    blocks.push_back(&block);
  }
  const auto order = [this](const SectionBlock* block) { return std::pair(readingRank(block->section), block->begin); };
  std::stable_sort(blocks.begin(), blocks.end(),
                   [&](const SectionBlock* a, const SectionBlock* b) { return order(a) < order(b); });
  for (const SectionBlock* block : blocks) {
    forEachLineOf(*block, [&](const KeyLine& line) {
      visit(fullKey(line), m_bytes.substr(line.valueBegin, line.valueLength));
    });
  }
}

std::vector<std::string_view> IniDocument::rewrite(const std::vector<IniAssignment>& assignments,
                                                   std::vector<std::string>& inserted) const {
  // The lines to leave out, in file order.
  std::vector<KeyLine> dropped;
  for (const IniAssignment& assignment : assignments) {
    const std::vector<KeyLine> lines = linesSetting(assignment.section, assignment.key);
    dropped.insert(dropped.end(), lines.begin(), lines.end());
  }
  std::sort(dropped.begin(), dropped.end(), [](const KeyLine& a, const KeyLine& b) { return a.begin < b.begin; });
  dropped.erase(std::unique(dropped.begin(), dropped.end(),
                            [](const KeyLine& a, const KeyLine& b) { return a.begin == b.begin; }),
                dropped.end());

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
    for (; nextDropped != dropped.end() && nextDropped->begin < offset; ++nextDropped) {
      const KeyLine& line = *nextDropped;
      emit(m_bytes.substr(copiedTo, line.begin - copiedTo));
      copiedTo = line.end;
    }
    if (offset > copiedTo) {
      emit(m_bytes.substr(copiedTo, offset - copiedTo));
      copiedTo = offset;
    }
  };
  bool endRepaired = false;
  const auto repairEndBeforeAdding = [&](std::size_t offset) {
    const bool lastLineLeftOut =
        m_openAtEndLine && std::any_of(dropped.begin(), dropped.end(),
                                       [&](const KeyLine& line) { return line.begin == *m_openAtEndLine; });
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
