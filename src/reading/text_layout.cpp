#include "reading/text_layout.h"

#include "reading/in_parallel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

namespace {

// ---- Characters --------------------------------------------------------------------------------

enum : std::uint8_t {
  kLetter = 1,
  kCapital = 2,
  kBox = 4,
  kSmall = 8,
  // Of a byte rather than a character:
  kBlankByte = 16,         // a blank or a tab
  kControlByte = 32,       // a control character but a tab or a form feed
  kContinuationByte = 64,  // inside a UTF-8 character
  kLeadByte = 128,         // starts a UTF-8 character of two bytes or more
};

std::uint8_t FlagsOf(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0x0430 && c <= 0x044F) || c == 0x0451) {
    return kLetter | kSmall;
  }
  if ((c >= 'A' && c <= 'Z') || (c >= 0x0410 && c <= 0x042F) || c == 0x0401) {
    return kLetter | kCapital;
  }
  if (c >= 0x2500 && c <= 0x259F) {
    return kBox;
  }
  return 0;
}

// Reads characters of a text in its code page, each byte read as the page's byte that the map
// gives for it (a single-byte page only): flags, and columns (one per character).
class Characters {
 public:
  Characters(std::string_view text, TextCodePage page, const LayoutByteMap* map)
      : m_text(text), m_utf8(page == TextCodePage::Utf8), m_page(page) {
    for (std::size_t b = 0; b < 256; ++b) {
      m_map[b] = static_cast<unsigned char>(map != nullptr && !m_utf8 ? static_cast<unsigned char>((*map)[b]) : b);
    }
    for (int b = 0; b < 256; ++b) {
      const unsigned char byte = m_map[static_cast<std::size_t>(b)];
      std::uint8_t flags;
      if (m_utf8 && byte >= 0x80) {
        flags = byte >= 0xC0 ? kLeadByte : kContinuationByte;
      } else {
        flags = FlagsOf(ByteToUnicode(page, byte));
      }
      if (byte == ' ' || byte == '\t') {
        flags |= kBlankByte;
      } else if (byte < 0x20 && byte != 0x0C) {
        flags |= kControlByte;
      }
      m_flags[static_cast<std::size_t>(b)] = flags;
      // Five counts of twelve bits: shown, letter, capital, box drawing, control.
      m_counts[static_cast<std::size_t>(b)] = (byte != ' ' ? 1u : 0u) | std::uint64_t{(flags & kLetter) != 0} << 12 |
                                              std::uint64_t{(flags & kCapital) != 0} << 24 |
                                              std::uint64_t{(flags & kBox) != 0} << 36 |
                                              std::uint64_t{(flags & kControlByte) != 0} << 48;
    }
  }
  // For a single-byte page: what a byte adds to a line's counts, each in twelve bits.
  std::uint64_t counts(unsigned char byte) const { return m_counts[byte]; }
  // The flags of a byte: of its character for a single-byte page, else kLeadByte or
  // kContinuationByte for the bytes of UTF-8 characters.
  std::uint8_t byteFlags(unsigned char byte) const { return m_flags[byte]; }
  bool utf8() const { return m_utf8; }
  // The byte at a position as the page reads it.
  char byteAt(std::size_t at) const { return static_cast<char>(m_map[static_cast<unsigned char>(m_text[at])]); }
  // The flags of the character at a position (a UTF-8 character's first byte).
  std::uint8_t flagsAt(std::size_t at) const {
    const auto byte = static_cast<unsigned char>(m_text[at]);
    if (!m_utf8 || byte < 0x80) {
      return m_flags[byte] & (kLetter | kCapital | kBox | kSmall);
    }
    std::size_t next = at;
    return FlagsOf(NextUtf8(m_text, next));
  }
  // The start of the character before a position.
  std::size_t previous(std::size_t at) const {
    --at;
    while (m_utf8 && at > 0 && (static_cast<unsigned char>(m_text[at]) & 0xC0) == 0x80) {
      --at;
    }
    return at;
  }
  std::size_t next(std::size_t at) const {
    if (!m_utf8) {
      return at + 1;
    }
    ++at;
    while (at < m_text.size() && (static_cast<unsigned char>(m_text[at]) & 0xC0) == 0x80) {
      ++at;
    }
    return at;
  }
  // A continuation byte counts no column.
  bool startsCharacter(unsigned char byte) const { return !m_utf8 || (byte & 0xC0) != 0x80; }
  // The lower-case UTF-8 spelling of a word, for the few words compared.
  std::string lowerWord(std::size_t begin, std::size_t end) const {
    std::string out;
    for (std::size_t at = begin; at < end && out.size() < 16;) {
      char32_t c;
      if (m_utf8) {
        c = NextUtf8(m_text, at);
      } else {
        c = ByteToUnicode(m_page, m_map[static_cast<unsigned char>(m_text[at++])]);
      }
      if (c >= 0x0410 && c <= 0x042F) {
        c += 0x20;
      } else if (c == 0x0401) {
        c = 0x0451;
      } else if (c >= 'A' && c <= 'Z') {
        c += 0x20;
      }
      AppendUtf8(out, c);
    }
    return out;
  }

 private:
  std::string_view m_text;
  bool m_utf8;
  TextCodePage m_page;
  std::array<unsigned char, 256> m_map{};
  std::array<std::uint8_t, 256> m_flags{};
  std::array<std::uint64_t, 256> m_counts{};
};

// ---- Lines -------------------------------------------------------------------------------------

enum : std::uint16_t {
  kBlank = 1,
  kBoxLine = 2,       // drawn: box characters are a good part of it
  kColumns = 4,       // a run of three blanks or a tab inside it
  kHyphenEnd = 8,     // ends with a letter and a hyphen
  kCapitals = 16,     // letters, all of them capitals
  kChapterWord = 32,  // starts with a capital and a word as long as ГЛАВА or Часть
  kNumberAlone = 64,  // a Roman or Arabic number alone
  kListMark = 128,    // starts with a list's or a dialogue's mark
  kSmallStart = 256,  // starts with a small letter
  kControls = 512,    // holds control characters other than tab and form feed
};

// A line with something on it; blank lines are only counted, on the line after them. Plain
// data, so that the lines of a whole text can be copied into a block that nothing filled first.
struct Line {
  TextOffset start;         // of the line
  TextOffset contentBegin;  // after the indent
  TextOffset contentEnd;    // before trailing blanks
  TextOffset next;          // after the line break
  std::uint32_t indent;     // in columns
  std::uint32_t edge;       // the column after the last non-blank character
  std::uint32_t firstWord;  // columns of the first word
  std::uint16_t flags;
  std::uint32_t blanksBefore;
};
using LineList = std::span<const Line>;

constexpr std::uint32_t kColumnCap = 1u << 30;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words that start a chapter's heading, in UTF-8 lower case.
bool IsChapterWord(const std::string& word) {
  return word == "глава" || word == "часть" || word == "книга" || word == "пролог" || word == "эпилог" ||
         word == "chapter";
}

bool IsNumberAlone(std::string_view content) {
  while (!content.empty() && (content.back() == '.' || content.back() == ')')) {
    content.remove_suffix(1);
  }
  if (content.empty() || content.size() > 8) {
    return false;
  }
  const bool arabic = std::all_of(content.begin(), content.end(), [](char c) { return c >= '0' && c <= '9'; });
  const bool roman = std::all_of(content.begin(), content.end(), [](char c) {
    return c == 'I' || c == 'V' || c == 'X' || c == 'L' || c == 'C';
  });
  return arabic || roman;
}

void MeasureLine(std::string_view text, const Characters& chars, Line& line) {
  const char* data = text.data();
  std::size_t at = line.start;
  std::uint32_t column = 0;
  while (at < line.contentEnd && IsBlank(data[at])) {
    column = data[at] == '\t' ? (column / 8 + 1) * 8 : column + 1;
    ++at;
  }
  line.contentBegin = static_cast<TextOffset>(at);
  line.indent = column;
  std::size_t end = line.contentEnd;
  while (end > at && IsBlank(data[end - 1])) {
    --end;
  }
  line.contentEnd = static_cast<TextOffset>(end);
  if (at == end) {
    line.flags = kBlank;
    line.edge = 0;
    return;
  }
  std::uint64_t letters = 0;
  std::uint64_t capitals = 0;
  std::uint64_t boxes = 0;
  std::uint64_t visible = 0;
  std::uint32_t blankRun = 0;
  std::uint64_t firstWord = 0;
  bool inFirstWord = true;
  std::uint16_t flags = 0;
  std::uint64_t wide = column;
  const bool simple = !chars.utf8() && std::memchr(data + at, '\t', end - at) == nullptr;
  if (simple) {
    // Without tabs and multi-byte characters every byte is a column: the counts add up by table,
    // a few thousand bytes at a time so that no count overflows its twelve bits.
    constexpr std::uint64_t kField = (1u << 12) - 1;
    std::uint64_t controls = 0;
    for (std::size_t p = at; p < end;) {
      const std::size_t stop = std::min(end, p + kField);
      std::uint64_t sum = 0;
      for (; p < stop; ++p) {
        sum += chars.counts(static_cast<unsigned char>(data[p]));
      }
      visible += sum & kField;
      letters += (sum >> 12) & kField;
      capitals += (sum >> 24) & kField;
      boxes += (sum >> 36) & kField;
      controls += (sum >> 48) & kField;
    }
    wide += end - at;
    if (controls > 0) {
      flags |= kControls;
    }
    if (memmem(data + at, end - at, "   ", 3) != nullptr) {
      flags |= kColumns;
    }
    const void* blank = std::memchr(data + at, ' ', end - at);
    firstWord = (blank ? static_cast<std::size_t>(static_cast<const char*>(blank) - data) : end) - at;
  }
  for (std::size_t p = simple ? end : at; p < end; ++p) {
    const auto byte = static_cast<unsigned char>(data[p]);
    std::uint8_t f = chars.byteFlags(byte);
    if ((f & (kBlankByte | kContinuationByte | kLeadByte | kControlByte)) != 0) {
      if ((f & kContinuationByte) != 0) {
        continue;
      }
      if ((f & kBlankByte) != 0) {
        ++blankRun;
        if (blankRun >= 3 || byte == '\t') {
          flags |= kColumns;
        }
        inFirstWord = false;
        wide = byte == '\t' ? (wide / 8 + 1) * 8 : wide + 1;
        continue;
      }
      if ((f & kControlByte) != 0) {
        flags |= kControls;
      } else {
        f = chars.flagsAt(p);
      }
    }
    blankRun = 0;
    ++wide;
    ++visible;
    firstWord += inFirstWord;
    letters += f & kLetter;
    capitals += (f & kCapital) >> 1;
    boxes += (f & kBox) >> 2;
  }
  column = static_cast<std::uint32_t>(std::min<std::uint64_t>(wide, kColumnCap));
  line.firstWord = static_cast<std::uint32_t>(std::min<std::uint64_t>(firstWord, kColumnCap));
  line.edge = column;
  const bool framed = (chars.flagsAt(at) & kBox) != 0 && (chars.flagsAt(chars.previous(end)) & kBox) != 0;
  if (boxes >= 2 && (boxes * 8 >= visible || framed)) {
    flags |= kBoxLine;
  }
  if (letters >= 2 && capitals == letters) {
    flags |= kCapitals;
  }
  // The hyphen must be the line's last byte: a stray UTF-8 continuation byte after it is no
  // character of its own, but it is still text that a join may not drop.
  const std::size_t last = chars.previous(end);
  if (last + 1 == end && data[last] == '-' && last > at && (chars.flagsAt(chars.previous(last)) & kLetter) != 0) {
    flags |= kHyphenEnd;
  }
  const std::uint8_t firstFlags = chars.flagsAt(at);
  if ((firstFlags & kSmall) != 0) {
    flags |= kSmallStart;
  }
  const char first = data[at];
  const bool markFollows = end - at >= 2 && data[at + 1] == ' ';
  if ((first == '-' || first == '*') && markFollows) {
    flags |= kListMark;
  } else if (first >= '0' && first <= '9') {
    std::size_t p = at;
    while (p < end && p - at < 3 && data[p] >= '0' && data[p] <= '9') {
      ++p;
    }
    if (p + 1 < end && (data[p] == '.' || data[p] == ')') && data[p + 1] == ' ') {
      flags |= kListMark;
    }
  }
  if (line.firstWord >= 5 && line.firstWord <= 7 && (firstFlags & kCapital) != 0) {
    flags |= kChapterWord;  // perhaps: the word itself is read only for a line that may be a heading
  }
  if (IsNumberAlone(text.substr(at, end - at))) {
    flags |= kNumberAlone;
  }
  line.flags = flags;
}

// Where the line that starts at start ends (before its break) and where the next one starts: a
// line ends at LF, CR LF or a CR alone.
struct LineEnd {
  std::size_t end;
  std::size_t next;
};

LineEnd FindLineEnd(std::string_view text, std::size_t start) {
  const char* data = text.data();
  const std::size_t size = text.size();
  const void* lf = std::memchr(data + start, '\n', size - start);
  std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : size;
  const void* cr = std::memchr(data + start, '\r', end - start);
  if (cr != nullptr) {
    end = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
    return {end, end + 1 < size && data[end + 1] == '\n' ? end + 2 : end + 1};
  }
  return {end, lf ? end + 1 : end};
}

// The lines from begin (a line's start) to end (another's, or the text's end), with the number of
// blank lines after the last one.
struct LineRun {
  std::vector<Line> lines;
  std::uint32_t blanksAfter = 0;
};

LineRun SplitLines(std::string_view text, const Characters& chars, std::size_t begin, std::size_t end) {
  LineRun run;
  // As many as there are line feeds, so that the lines are never moved while they are measured.
  std::size_t feeds = 1;
  const char* const stop = text.data() + end;
  for (const char* at = text.data() + begin;;) {
    const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(stop - at));
    if (lf == nullptr) {
      break;
    }
    ++feeds;
    at = static_cast<const char*>(lf) + 1;
  }
  run.lines.reserve(feeds);
  std::size_t start = begin;
  std::uint32_t blanks = 0;
  const char* data = text.data();
  while (start < end) {
    if (data[start] == '\n') {
      blanks = blanks < UINT32_MAX ? blanks + 1 : blanks;  // an empty line, the commonest blank one
      ++start;
      continue;
    }
    const LineEnd found = FindLineEnd(text, start);
    Line line{};
    line.start = static_cast<TextOffset>(start);
    line.contentEnd = static_cast<TextOffset>(found.end);
    line.next = static_cast<TextOffset>(found.next);
    MeasureLine(text, chars, line);
    if ((line.flags & kBlank) != 0) {
      blanks = blanks < UINT32_MAX ? blanks + 1 : blanks;
    } else {
      line.blanksBefore = blanks;
      blanks = 0;
      run.lines.push_back(line);
    }
    start = found.next;
  }
  run.blanksAfter = blanks;
  return run;
}

// ---- Statistics --------------------------------------------------------------------------------

struct Statistics {
  ParagraphMarking marking = ParagraphMarking::AsInFile;
  std::uint32_t width = 0;
  std::uint32_t baseIndent = 0;       // of lines that go on a paragraph
  std::uint32_t paragraphIndent = 0;  // of lines that start one, when indents mark them
  // A line whose next line's first word would have fitted within this many columns ends its
  // paragraph: one past the right edge for a text wrapped by a program, less for one whose lines
  // were broken by eye short of it.
  std::uint32_t fitLimit = 0;
};

constexpr std::uint32_t kEdgeBins = 512;

// What the statistics need of every line, counted piece by piece where the lines are made, and
// added up: of the lines of prose (neither drawn nor in columns) their right edges and indents;
// of the lines in columns (not drawn) their edges, and at each edge those that the next line
// goes on in mid-sentence (no blank line between, a small letter).
struct LineCounts {
  std::array<std::uint32_t, kEdgeBins + 1> edges{};
  std::array<std::uint32_t, 33> indents{};
  std::size_t prose = 0;
  std::size_t controls = 0;
  std::array<std::uint32_t, kEdgeBins + 1> columnEdges{};
  std::array<std::uint32_t, kEdgeBins + 1> columnsGoingOn{};
  std::size_t columns = 0;

  // The line, and the one after it when there is one.
  void add(const Line& line, const Line* next) {
    const std::uint32_t edge = std::min(line.edge, kEdgeBins);
    if ((line.flags & (kColumns | kBoxLine)) == kColumns) {
      ++columnEdges[edge];
      ++columns;
      columnsGoingOn[edge] += next != nullptr && next->blanksBefore == 0 && (next->flags & kSmallStart) != 0;
    }
    if ((line.flags & (kBoxLine | kColumns)) != 0) {
      return;
    }
    controls += (line.flags & kControls) != 0;
    ++prose;
    ++edges[edge];
    ++indents[std::min<std::uint32_t>(line.indent, 32)];
  }
  void add(const LineCounts& other) {
    for (std::size_t e = 0; e <= kEdgeBins; ++e) {
      edges[e] += other.edges[e];
      columnEdges[e] += other.columnEdges[e];
      columnsGoingOn[e] += other.columnsGoingOn[e];
    }
    for (std::size_t i = 0; i < indents.size(); ++i) {
      indents[i] += other.indents[i];
    }
    prose += other.prose;
    controls += other.controls;
    columns += other.columns;
  }
};

LineCounts CountLines(LineList lines) {
  LineCounts counts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    counts.add(lines[i], i + 1 < lines.size() ? &lines[i + 1] : nullptr);
  }
  return counts;
}

// How far the lines of a wrapped text reach with the next line's first word: the least reach
// of the lines that the next one surely goes on (it starts with a small letter), a stray one in a
// hundred aside; without enough of them, one past the right edge. And how far each line that
// the next one may go on reaches so, for the share of them that reach the limit.
struct WrapReach {
  std::uint32_t floor = 0;
  std::size_t goesOn = 0;  // lines that the next one surely goes on
  std::size_t goOn = 0;    // lines that the next one may go on, reaching the floor with its first word
};

WrapReach MeasureReach(LineList lines, std::uint32_t width) {
  // Both by the reach (held to one past the edge), in one pass: on threads of their own the
  // passes cost more to start than they take.
  std::vector<std::uint32_t> reach(width + 2, 0);
  std::vector<std::uint32_t> may(width + 2, 0);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const Line& line = lines[i];
    const Line& next = lines[i + 1];
    if (next.blanksBefore != 0 || next.indent > line.indent || line.edge > width) {
      continue;
    }
    const auto at = static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{line.edge} + 1 + next.firstWord, width + 1));
    ++may[at];
    if ((next.flags & kSmallStart) != 0 && ((line.flags | next.flags) & (kBoxLine | kColumns | kHyphenEnd)) == 0) {
      ++reach[at];
    }
  }
  WrapReach out;
  for (const std::uint32_t n : reach) {
    out.goesOn += n;
  }
  if (out.goesOn < 3) {
    out.floor = width + 1;
  } else {
    std::size_t below = 0;
    std::uint32_t floor = 0;
    while (floor <= width && (below + reach[floor]) * 100 <= out.goesOn) {
      below += reach[floor++];
    }
    out.floor = std::max(floor, width * 2 / 3);
  }
  for (std::size_t r = out.floor; r < may.size(); ++r) {
    out.goOn += may[r];
  }
  return out;
}

// Justified text pads its lines with runs of blanks, as tables have them: where most lines that
// hold such runs end at the same column and a good part of them go on in mid-sentence, they are
// wrapped lines, not a table's rows (a table's rows right-aligned to one column start anew).
// Whether any were, after which the lines are counted again.
bool UnmarkJustifiedLines(std::span<Line> lines, const LineCounts& counts) {
  const std::array<std::uint32_t, kEdgeBins + 1>& edges = counts.columnEdges;
  const auto common = static_cast<std::uint32_t>(std::max_element(edges.begin(), edges.end() - 1) - edges.begin());
  if (edges[common] < 8 || edges[common] * 2 < counts.columns) {
    return false;
  }
  if (counts.columnsGoingOn[common] * 4 < edges[common]) {
    return false;
  }
  for (Line& line : lines) {
    if ((line.flags & (kColumns | kBoxLine)) == kColumns && line.edge == common) {
      line.flags &= static_cast<std::uint16_t>(~kColumns);
    }
  }
  return true;
}

Statistics Measure(LineList lines, const LineCounts& counts) {
  Statistics stats;
  const std::array<std::uint32_t, kEdgeBins + 1>& edges = counts.edges;
  const std::array<std::uint32_t, 33>& indents = counts.indents;
  const std::size_t prose = counts.prose;
  if (prose == 0 || counts.controls * 20 > prose) {
    return stats;  // nothing like prose: the file's lines
  }
  stats.marking = ParagraphMarking::LinePerParagraph;
  if (prose < 4) {
    return stats;
  }
  // The right edge: the widest one that a good share of lines reach, so that lines wrapped short
  // of it are not taken for paragraph ends.
  std::size_t atOrAbove = 0;
  std::uint32_t width = 0;
  for (std::uint32_t e = kEdgeBins; e > 0; --e) {
    atOrAbove += edges[e];
    if (atOrAbove * 20 >= prose && edges[e] * 100 >= prose) {
      width = e;
      break;
    }
  }
  std::size_t nearEdge = 0;
  for (std::uint32_t e = width >= 15 ? width - 15 : 0; e <= width; ++e) {
    nearEdge += edges[e];
  }
  if (width < 20 || width >= kEdgeBins || nearEdge * 10 < prose || edges[kEdgeBins] * 20 > prose) {
    return stats;
  }
  const WrapReach reach = MeasureReach(lines, width);
  stats.fitLimit = reach.floor;
  // Wrapped text goes on past most of its lines; short paragraphs of a line each only look so.
  // Where few lines reach the edge, as in a book of sayings, the lines that go on in mid-sentence
  // must be a good part of those that do.
  const bool evenEdge = nearEdge * 4 >= prose && reach.goOn * 5 >= prose;
  const bool midSentence = reach.goesOn >= 3 && reach.goesOn * 3 >= nearEdge;
  if (!evenEdge && !midSentence) {
    return stats;
  }
  stats.marking = ParagraphMarking::HardWrapped;
  stats.width = width;
  stats.baseIndent = static_cast<std::uint32_t>(std::max_element(indents.begin(), indents.end()) - indents.begin());
  std::uint32_t best = 0;
  for (std::uint32_t i = stats.baseIndent + 1; i < 16; ++i) {
    if (indents[i] > indents[best] || best == 0) {
      best = indents[i] > 0 ? i : best;
    }
  }
  stats.paragraphIndent = best > stats.baseIndent ? best : stats.baseIndent + 1;
  return stats;
}

}  // namespace

// ---- The layout --------------------------------------------------------------------------------

class TextLayoutBuilder {
 public:
  TextLayoutBuilder(TextLayout& layout, std::string_view text) : m_layout(layout) { m_layout.m_text = text; }

  void beginBlock(BlockKind kind, std::uint32_t blanks) {
    TextBlock block;
    block.kind = kind;
    block.blankLinesBefore = blanks;
    block.firstSpan = static_cast<TextOffset>(m_layout.m_spans.size());
    m_layout.m_blocks.push_back(block);
    m_shown = 0;
  }
  void reserve(std::size_t lines) {
    m_layout.m_spans.reserve(lines);
    m_layout.m_blocks.reserve(lines);
  }
  // More line breaks after the last span, for empty lines.
  void addLineBreaks(std::uint32_t count) {
    m_layout.m_spans.back().lineBreaks += count;
    m_shown += count;
    m_layout.m_blocks.back().shownLength = m_shown;
  }
  // Takes over a layout of the lines that follow.
  void append(TextLayout&& piece) {
    const auto spans = static_cast<TextOffset>(m_layout.m_spans.size());
    const std::size_t blocks = m_layout.m_blocks.size();
    for (TextBlock& block : piece.m_blocks) {
      block.firstSpan += spans;
    }
    for (HeadingCandidate& heading : piece.m_headings) {
      heading.block += blocks;
    }
    m_layout.m_spans.insert(m_layout.m_spans.end(), piece.m_spans.begin(), piece.m_spans.end());
    m_layout.m_blocks.insert(m_layout.m_blocks.end(), piece.m_blocks.begin(), piece.m_blocks.end());
    m_layout.m_headings.insert(m_layout.m_headings.end(), piece.m_headings.begin(), piece.m_headings.end());
  }
  void addSpan(std::size_t begin, std::size_t end, SpanJoin join) {
    TextSpan span;
    span.begin = static_cast<TextOffset>(begin);
    span.end = static_cast<TextOffset>(end);
    span.shown = m_shown;
    span.join = join;
    m_layout.m_spans.push_back(span);
    m_shown += static_cast<TextOffset>(end - begin) + (join == SpanJoin::Space || join == SpanJoin::LineBreak ? 1u : 0u);
    TextBlock& block = m_layout.m_blocks.back();
    ++block.spanCount;
    block.shownLength = m_shown;
  }
  // The last span of a block shows no line break after it.
  void endBlock() {
    TextBlock& block = m_layout.m_blocks.back();
    TextSpan& last = m_layout.m_spans.back();
    if (last.join == SpanJoin::Space || last.join == SpanJoin::LineBreak) {
      block.shownLength -= last.lineBreaks;
    }
    last.join = SpanJoin::LineBreak;
    last.lineBreaks = 1;
  }
  void addHeading(std::size_t begin, std::size_t end, HeadingReason reason) {
    m_layout.m_headings.push_back(
        {static_cast<TextOffset>(begin), static_cast<TextOffset>(end), m_layout.m_blocks.size() - 1, reason});
  }
  void setMarking(ParagraphMarking marking, std::size_t width) {
    m_layout.m_marking = marking;
    m_layout.m_wrapWidth = width;
  }

 private:
  TextLayout& m_layout;
  TextOffset m_shown = 0;
};

namespace {

// Lays out the lines of a text whose statistics are known.
class Reflow {
 public:
  Reflow(std::string_view text, const Characters& chars, LineList lines, const Statistics& stats,
         TextLayoutBuilder& out)
      : m_text(text), m_chars(chars), m_lines(lines), m_stats(stats), m_out(out) {}

  // Lays out the lines from begin to end, which must start a block; the lines around them are
  // only looked at.
  void run(std::size_t begin, std::size_t end) {
    m_end = end;
    std::size_t i = begin;
    while (i < end) {
      const Line& line = m_lines[i];
      const std::uint32_t blanks = line.blanksBefore;
      const bool blankBefore = i == 0 || blanks > 0;
      if ((line.flags & kBoxLine) != 0) {
        i = keptRun(i, BlockKind::PseudoGraphics, [](const Line& l) { return (l.flags & kBoxLine) != 0; });
      } else if ((line.flags & kColumns) != 0 && !breakBefore(i + 1) && (m_lines[i + 1].flags & kColumns) != 0) {
        i = keptRun(i, BlockKind::Table, [](const Line& l) { return (l.flags & kColumns) != 0; });
      } else if (const int reason = headingReason(i, blankBefore); reason >= 0) {
        m_out.beginBlock(BlockKind::Heading, blanks);
        m_out.addSpan(line.contentBegin, line.contentEnd, SpanJoin::LineBreak);
        m_out.endBlock();
        m_out.addHeading(line.contentBegin, line.contentEnd, static_cast<HeadingReason>(reason));
        ++i;
      } else if (m_stats.marking != ParagraphMarking::HardWrapped) {
        m_out.beginBlock(BlockKind::Paragraph, blanks);
        m_out.addSpan(line.contentBegin, line.contentEnd, SpanJoin::LineBreak);
        m_out.endBlock();
        ++i;
      } else if (const std::size_t verse = verseRun(i); verse >= 3) {
        m_out.beginBlock(BlockKind::Verse, blanks);
        for (std::size_t k = i; k < i + verse; ++k) {
          m_out.addSpan(m_lines[k].start, m_lines[k].contentEnd, SpanJoin::LineBreak);
        }
        m_out.endBlock();
        i += verse;
      } else {
        i = paragraph(i);
      }
    }
  }

  // Whether a block may start at line i: no block before it goes on there, whatever its lines.
  bool safeCut(std::size_t i) const {
    if (m_lines[i].blanksBefore > 0) {
      return true;
    }
    const Line& before = m_lines[i - 1];
    const Line& line = m_lines[i];
    if (((before.flags & line.flags) & (kBoxLine | kColumns)) != 0 || (before.flags & kColumns) != 0) {
      return false;
    }
    if (m_stats.marking != ParagraphMarking::HardWrapped) {
      return true;
    }
    // An indented line after a long one: the paragraph before ends, and no verse runs through.
    return line.indent > m_stats.baseIndent && before.indent <= m_stats.baseIndent &&
           before.edge * 4 >= m_stats.width * 3 && (before.flags & kBoxLine) == 0;
  }

 private:
  // Whether a blank line or the end of the text comes before line i. The end of a piece is no
  // break: what a line is must not depend on where the pieces were cut.
  bool breakBefore(std::size_t i) const { return i >= m_lines.size() || m_lines[i].blanksBefore > 0; }

  template <typename Keeps>
  std::size_t keptRun(std::size_t i, BlockKind kind, Keeps keeps) {
    m_out.beginBlock(kind, m_lines[i].blanksBefore);
    do {
      m_out.addSpan(m_lines[i].start, m_lines[i].contentEnd, SpanJoin::LineBreak);
      ++i;
    } while (i < m_end && !breakBefore(i) && keeps(m_lines[i]));
    m_out.endBlock();
    return i;
  }

  // A line that stands alone and looks like a chapter's heading; -1 for none.
  int headingReason(std::size_t i, bool blankBefore) const {
    const Line& line = m_lines[i];
    const bool alone = blankBefore && breakBefore(i + 1);
    const bool shortLine = line.edge - line.indent <= 60;
    if (!shortLine) {
      return -1;
    }
    const bool startsParagraph = blankBefore || i == 0 || endsParagraph(i - 1);
    if ((line.flags & kNumberAlone) != 0 && startsParagraph && (breakBefore(i + 1) || endsParagraph(i))) {
      return static_cast<int>(HeadingReason::Number);
    }
    if ((line.flags & kChapterWord) != 0 && chapterWord(line) && startsParagraph && (breakBefore(i + 1) || endsParagraph(i))) {
      return static_cast<int>(HeadingReason::ChapterWord);
    }
    // A signature or a line of dialogue may stand centred, but heads nothing.
    if (centred(line) && m_text[line.contentBegin] != '-' && startsParagraph && (breakBefore(i + 1) || endsParagraph(i))) {
      return static_cast<int>(HeadingReason::Centred);
    }
    if ((line.flags & kCapitals) != 0 && (alone || (blankBefore && headsIndentedText(i)))) {
      return static_cast<int>(HeadingReason::Capitals);
    }
    return -1;
  }

  // A heading with no blank line after it: a line of its own, set left of the indented text it
  // heads. A shouted sentence ends as sentences do, and a signature under one is no text.
  bool headsIndentedText(std::size_t i) const {
    if (i + 1 >= m_lines.size() || !endsParagraph(i)) {
      return false;
    }
    const Line& line = m_lines[i];
    const Line& next = m_lines[i + 1];
    const char last = m_chars.byteAt(line.contentEnd - 1);
    return next.indent > line.indent && m_text[next.contentBegin] != '-' &&
           std::string_view(".!?,;").find(last) == std::string_view::npos;
  }

  // "Глава 2", "ГЛАВА IV", "Часть первая", "Пролог": the word, then a number, an ordinal or
  // nothing; "Книга - это зеркало" is a sentence.
  bool chapterWord(const Line& line) const {
    const std::size_t end = wordEnd(line.contentBegin, line.contentEnd);
    if (!IsChapterWord(m_chars.lowerWord(line.contentBegin, end))) {
      return false;
    }
    std::size_t at = end;
    while (at < line.contentEnd && IsBlank(m_text[at])) {
      ++at;
    }
    std::size_t token = at;
    while (token < line.contentEnd && !IsBlank(m_text[token])) {
      ++token;
    }
    const std::string_view next = m_text.substr(at, token - at);
    if (next.find_first_not_of(".:") == std::string_view::npos) {
      return token == line.contentEnd;
    }
    if (at == end) {
      return false;  // "Глава," goes on as a sentence
    }
    if ((next.front() >= '0' && next.front() <= '9') || IsNumberAlone(next)) {
      return true;
    }
    const std::string word = m_chars.lowerWord(at, wordEnd(at, token));
    static const char* const kOrdinals[] = {"перв",  "втор",  "трет",  "четв",  "пят",     "шест",
                                            "седьм", "восьм", "девят", "десят", "последн", "заключ"};
    return std::any_of(std::begin(kOrdinals), std::end(kOrdinals),
                       [&](const char* ordinal) { return word.rfind(ordinal, 0) == 0; });
  }

  std::size_t wordEnd(std::size_t begin, std::size_t end) const {
    while (begin < end && (m_chars.flagsAt(begin) & kLetter) != 0) {
      begin = m_chars.next(begin);
    }
    return begin;
  }

  bool centred(const Line& line) const {
    if (m_stats.marking != ParagraphMarking::HardWrapped || line.edge >= m_stats.width) {
      return false;
    }
    const std::uint32_t left = line.indent > m_stats.baseIndent ? line.indent - m_stats.baseIndent : 0;
    const std::uint32_t right = m_stats.width - line.edge;
    const std::uint32_t slack = 2 + m_stats.width / 20;
    return left >= m_stats.paragraphIndent + 3 && right >= 3 && (left > right ? left - right : right - left) <= slack;
  }

  // Whether line i ends its paragraph, by the lines that follow it.
  bool endsParagraph(std::size_t i) const {
    if (breakBefore(i + 1)) {
      return true;
    }
    const Line& line = m_lines[i];
    const Line& next = m_lines[i + 1];
    if ((next.flags & (kBoxLine | kListMark)) != 0 || next.indent > m_stats.baseIndent) {
      return true;
    }
    if (m_stats.marking != ParagraphMarking::HardWrapped) {
      return true;
    }
    if ((line.flags & kHyphenEnd) != 0 || (next.flags & kSmallStart) != 0) {
      return false;  // a broken word, or a sentence that goes on
    }
    // The next line's first word would have fitted on this one, or this one goes past the edge.
    return line.edge + 1 + next.firstWord < m_stats.fitLimit || line.edge > m_stats.width;
  }

  // How many lines from i on are short lines of their own, as verse is.
  std::size_t verseRun(std::size_t i) const {
    std::size_t k = i;
    while (k < m_end && (k == i || m_lines[k].blanksBefore == 0) && (m_lines[k].flags & (kBoxLine | kColumns)) == 0 &&
           m_lines[k].edge * 4 < m_stats.width * 3 && endsParagraph(k)) {
      ++k;
    }
    return k - i;
  }

  // A hard-wrapped paragraph from line i: its lines joined until one ends it.
  std::size_t paragraph(std::size_t i) {
    m_out.beginBlock(BlockKind::Paragraph, m_lines[i].blanksBefore);
    while (true) {
      const Line& line = m_lines[i];
      if (i + 1 >= m_end || endsParagraph(i) || ((m_lines[i + 1].flags & kColumns) != 0 && !breakBefore(i + 2) &&
                               (m_lines[i + 2].flags & kColumns) != 0)) {
        m_out.addSpan(line.contentBegin, line.contentEnd, SpanJoin::LineBreak);
        break;
      }
      const Line& next = m_lines[i + 1];
      if ((line.flags & kHyphenEnd) != 0 && (next.flags & kSmallStart) != 0 && !keepsHyphen(line, next)) {
        m_out.addSpan(line.contentBegin, m_chars.previous(line.contentEnd), SpanJoin::DropHyphen);
      } else if ((line.flags & kHyphenEnd) != 0) {
        m_out.addSpan(line.contentBegin, line.contentEnd, SpanJoin::Direct);
      } else {
        m_out.addSpan(line.contentBegin, line.contentEnd, SpanJoin::Space);
      }
      ++i;
    }
    m_out.endBlock();
    return i + 1;
  }

  // A hyphen at a line end that joins a compound, not a broken word: "кое-", "по-", "-то", "-либо".
  bool keepsHyphen(const Line& line, const Line& next) const {
    const std::size_t hyphen = m_chars.previous(line.contentEnd);
    std::size_t begin = hyphen;
    while (begin > line.contentBegin && (m_chars.flagsAt(m_chars.previous(begin)) & kLetter) != 0) {
      begin = m_chars.previous(begin);
    }
    const std::string before = m_chars.lowerWord(begin, hyphen);
    std::size_t end = next.contentBegin;
    while (end < next.contentEnd && (m_chars.flagsAt(end) & kLetter) != 0) {
      end = m_chars.next(end);
    }
    const std::string after = m_chars.lowerWord(next.contentBegin, end);
    static const char* const kFirstHalves[] = {"кое", "кой", "по", "во", "из", "северо", "юго"};
    static const char* const kSecondHalves[] = {"то", "либо", "нибудь", "ка", "таки", "де"};
    return std::any_of(std::begin(kFirstHalves), std::end(kFirstHalves), [&](const char* w) { return before == w; }) ||
           std::any_of(std::begin(kSecondHalves), std::end(kSecondHalves), [&](const char* w) { return after == w; });
  }

  std::string_view m_text;
  const Characters& m_chars;
  LineList m_lines;
  const Statistics& m_stats;
  TextLayoutBuilder& m_out;
  std::size_t m_end = 0;
};

}  // namespace

namespace {

// The lines of a whole text, in one block, and their counts.
struct AllLineList {
  std::unique_ptr<Line[]> block;
  std::size_t size = 0;
  LineCounts counts;
  std::span<Line> lines() { return {block.get(), size}; }
};

// The lines of the whole text, measured in pieces cut after a line feed by threads that share
// them, then copied into their places in one block and counted the same way.
AllLineList AllLines(std::string_view text, const Characters& chars, std::size_t minPiece) {
  const std::size_t pieces = SharedPieces(text.size(), minPiece);
  std::vector<std::size_t> cuts{0};
  for (std::size_t k = 1; k < pieces; ++k) {
    const std::size_t from = std::max(cuts.back(), text.size() / pieces * k);
    const void* lf = std::memchr(text.data() + from, '\n', text.size() - from);
    if (lf != nullptr) {
      cuts.push_back(static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1);
    }
  }
  cuts.push_back(text.size());
  const std::size_t count = cuts.size() - 1;
  std::vector<LineRun> runs(count);
  InParallelShared(count, [&](std::size_t k) { runs[k] = SplitLines(text, chars, cuts[k], cuts[k + 1]); });
  // Where each run goes, and the blank lines that the end of the piece before carries over to
  // its first line.
  std::vector<std::size_t> firsts(count + 1, 0);
  std::uint32_t carried = 0;
  for (std::size_t r = 0; r < count; ++r) {
    firsts[r + 1] = firsts[r] + runs[r].lines.size();
    if (!runs[r].lines.empty()) {
      runs[r].lines.front().blanksBefore += carried;
      carried = 0;
    }
    carried += runs[r].blanksAfter;
  }
  // The line after each run's last: the first of the next run that has lines.
  std::vector<std::optional<Line>> after(count);
  for (std::size_t r = count; r-- > 1;) {
    after[r - 1] = !runs[r].lines.empty() ? std::optional<Line>(runs[r].lines.front()) : after[r];
  }
  AllLineList all;
  all.size = firsts[count];
  all.block.reset(new Line[all.size]);
  std::vector<LineCounts> counts(count);
  InParallelShared(count, [&](std::size_t k) {
    const std::vector<Line>& lines = runs[k].lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      counts[k].add(lines[i], i + 1 < lines.size() ? &lines[i + 1] : after[k] ? &*after[k] : nullptr);
    }
    std::copy(lines.begin(), lines.end(), all.block.get() + firsts[k]);
    runs[k].lines = std::vector<Line>();
  });
  for (const LineCounts& piece : counts) {
    all.counts.add(piece);
  }
  return all;
}

}  // namespace

TextLayout LayOutText(std::string_view text, TextCodePage page, std::size_t minPiece) {
  return LayOutText(text, page, nullptr, minPiece);
}

TextLayoutPieces LayOutTextInPieces(std::string_view text, TextCodePage page, const LayoutByteMap* map,
                                    std::size_t minPiece) {
  text = text.substr(0, kMaxLaidOutText);
  const Characters chars(text, page, map);
  AllLineList all = AllLines(text, chars, minPiece);
  const std::span<Line> lines = all.lines();
  const LineCounts counts = UnmarkJustifiedLines(lines, all.counts) ? CountLines(lines) : all.counts;
  const Statistics stats = Measure(lines, counts);
  TextLayoutPieces out;
  out.marking = stats.marking;
  out.wrapWidth = stats.width;
  if (stats.marking == ParagraphMarking::AsInFile) {
    out.wrapWidth = 0;
    out.pieces.push_back(AsInFileLayout(text));
    return out;
  }
  // The lines in pieces that start blocks, laid out at once.
  const std::size_t pieces = SharedPieces(text.size(), minPiece);
  std::vector<std::size_t> cuts{0};
  {
    TextLayout probe;
    TextLayoutBuilder none(probe, text);
    const Reflow cutter(text, chars, lines, stats, none);
    for (std::size_t k = 1; k < pieces; ++k) {
      std::size_t i = std::max(cuts.back() + 1, lines.size() / pieces * k);
      while (i < lines.size() && !cutter.safeCut(i)) {
        ++i;
      }
      if (i < lines.size()) {
        cuts.push_back(i);
      }
    }
  }
  cuts.push_back(lines.size());
  out.pieces.resize(cuts.size() - 1);
  InParallelShared(cuts.size() - 1, [&](std::size_t k) {
    TextLayoutBuilder builder(out.pieces[k], text);
    builder.setMarking(stats.marking, stats.width);
    builder.reserve(cuts[k + 1] - cuts[k]);  // a span for each line at most, as many blocks
    Reflow(text, chars, lines, stats, builder).run(cuts[k], cuts[k + 1]);
  });
  return out;
}

TextLayout LayOutText(std::string_view text, TextCodePage page, const LayoutByteMap* map, std::size_t minPiece) {
  TextLayoutPieces pieces = LayOutTextInPieces(text, page, map, minPiece);
  if (pieces.pieces.size() == 1) {
    return std::move(pieces.pieces.front());
  }
  TextLayout layout;
  TextLayoutBuilder out(layout, text.substr(0, kMaxLaidOutText));
  out.setMarking(pieces.marking, pieces.wrapWidth);
  std::size_t spans = 0;
  for (const TextLayout& piece : pieces.pieces) {
    spans += piece.spans().size();
  }
  out.reserve(spans);
  for (TextLayout& piece : pieces.pieces) {
    out.append(std::move(piece));
  }
  return layout;
}

TextLayout AsInFileLayout(std::string_view text) {
  text = text.substr(0, kMaxLaidOutText);
  TextLayout layout;
  TextLayoutBuilder out(layout, text);
  out.setMarking(ParagraphMarking::AsInFile, 0);
  out.beginBlock(BlockKind::AsInFile, 0);
  const char* data = text.data();
  std::size_t start = 0;
  while (true) {
    // Empty lines count as more breaks after the line before.
    std::uint32_t empty = 0;
    while (!layout.m_spans.empty() && start < text.size() && (data[start] == '\n' || data[start] == '\r')) {
      ++empty;
      start += data[start] == '\r' && start + 1 < text.size() && data[start + 1] == '\n' ? 2u : 1u;
    }
    if (empty > 0) {
      out.addLineBreaks(empty);
    }
    const LineEnd found = FindLineEnd(text, start);
    out.addSpan(start, found.end, SpanJoin::LineBreak);
    if (found.next == found.end) {
      break;  // the last line, without a break
    }
    start = found.next;
  }
  out.endBlock();
  return layout;
}

std::string TextLayout::shownText(std::size_t block) const {
  const TextBlock& b = m_blocks[block];
  std::string out;
  out.reserve(b.shownLength);
  for (std::size_t s = b.firstSpan; s < b.firstSpan + b.spanCount; ++s) {
    const TextSpan& span = m_spans[s];
    out.append(m_text.substr(span.begin, span.end - span.begin));
    if (s + 1 < b.firstSpan + b.spanCount) {
      if (span.join == SpanJoin::Space) {
        out.push_back(' ');
      } else if (span.join == SpanJoin::LineBreak) {
        out.append(span.lineBreaks, '\n');
      }
    }
  }
  return out;
}

ShownPosition TextLayout::locate(std::size_t fileOffset) const {
  if (m_spans.empty()) {
    return {};
  }
  // The first span that ends after the offset holds it or comes next.
  auto it = std::upper_bound(m_spans.begin(), m_spans.end(), fileOffset,
                             [](std::size_t offset, const TextSpan& span) { return offset < span.end; });
  std::size_t index;
  std::size_t inSpan;
  if (it == m_spans.end()) {
    index = m_spans.size() - 1;
    inSpan = m_spans[index].end - m_spans[index].begin;
  } else {
    index = static_cast<std::size_t>(it - m_spans.begin());
    inSpan = fileOffset > it->begin ? fileOffset - it->begin : 0;
  }
  auto block = std::upper_bound(m_blocks.begin(), m_blocks.end(), index,
                                [](std::size_t span, const TextBlock& b) { return span < b.firstSpan; });
  const std::size_t blockIndex = static_cast<std::size_t>(block - m_blocks.begin()) - 1;
  return {blockIndex, m_spans[index].shown + inSpan};
}

std::size_t TextLayout::fileOffset(ShownPosition position) const {
  if (m_blocks.empty()) {
    return 0;
  }
  const std::size_t blockIndex = std::min(position.block, m_blocks.size() - 1);
  const TextBlock& b = m_blocks[blockIndex];
  const auto first = m_spans.begin() + static_cast<std::ptrdiff_t>(b.firstSpan);
  const auto last = first + static_cast<std::ptrdiff_t>(b.spanCount);
  auto it = std::upper_bound(first, last, position.offset,
                             [](std::size_t offset, const TextSpan& span) { return offset < span.shown; });
  const TextSpan& span = *(it - 1);
  return std::min<std::size_t>(span.begin + (position.offset - span.shown), span.end);
}
