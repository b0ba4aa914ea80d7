#include "view/line_layout.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }
bool IsBreak(unsigned char c) { return c == '\n' || c == '\r'; }

// Past this the letters of a word are not looked at for a hyphen.
constexpr std::size_t kMaxHyphenatedWord = 64;
// The letter runs of an overflowing word looked at for a break, the last ones before it.
constexpr std::size_t kMaxRuns = 8;
// A word's part never has fewer letters, whatever the language: a word too short for two such
// parts, or a line with room for less, is not asked about.
constexpr std::size_t kMinPart = 2;

}  // namespace

const unsigned char* FindControl(const unsigned char* from, const unsigned char* end) {
#if defined(__SSE2__)
  const __m128i highest = _mm_set1_epi8(0x1F);
  for (; end - from >= 16; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, highest), bytes));
    if (found != 0) {
      return from + __builtin_ctz(static_cast<unsigned>(found));
    }
  }
#endif
  for (; from < end && *from >= 0x20; ++from) {
  }
  return from;
}

LineLayout::LineLayout() : m_starts{0} {}

void LineLayout::reset(std::string_view text, const AdvanceTable& table, std::int64_t wrapWidth,
                       std::size_t begin, const LineFill* fill, const ParagraphWidths* widths) {
  m_text = text;
  m_table = &table;
  m_fill = fill;
  m_known = widths;
  m_nextKnown = widths != nullptr ? widths->firstFrom(begin) : 0;
  m_wrapWidth = std::max<std::int64_t>(1, wrapWidth);
  begin = std::min(begin, text.size());
  m_starts.assign(1, static_cast<std::int32_t>(begin));
  m_filling = fill != nullptr && fill->fills(text, begin);
  m_flags.clear();
  if (fill != nullptr) {
    m_flags.push_back(m_filling ? kFilled : 0);
  }
  m_end = begin;
  m_fitted = 0;
  m_lineStart = begin;
  m_breakAt = begin;
  m_x = 0;
  m_xAtBreak = 0;
  m_inBlanks = false;
  m_afterCr = false;
}

void LineLayout::layOut(std::string_view text, const AdvanceTable& table, std::int64_t wrapWidth,
                        const LineFill* fill) {
  reset(text, table, wrapWidth, 0, fill);
  extend(text.size());
}

void LineLayout::append(LineLayout&& next) {
  if (next.m_starts.front() != m_starts.back() || next.begin() != m_end) {
    return;  // not this layout's continuation
  }
  // The first line of the next layout is the one that this layout's last break started.
  m_starts.insert(m_starts.end(), next.m_starts.begin() + 1, next.m_starts.end());
  if (!m_flags.empty() && !next.m_flags.empty()) {
    m_flags.back() = next.m_flags.front();
    m_flags.insert(m_flags.end(), next.m_flags.begin() + 1, next.m_flags.end());
  }
  m_end = next.m_end;
  m_fitted += next.m_fitted;
  m_lineStart = next.m_lineStart;
  m_breakAt = next.m_breakAt;
  m_x = next.m_x;
  m_xAtBreak = next.m_xAtBreak;
  m_inBlanks = next.m_inBlanks;
  m_afterCr = next.m_afterCr;
  m_filling = next.m_filling;
  next.m_starts.assign(1, static_cast<std::int32_t>(next.m_end));
  next.m_flags.resize(next.m_flags.empty() ? 0 : 1);
}

void LineLayout::startLine(std::size_t position) {
  m_starts.push_back(static_cast<std::int32_t>(position));
  if (m_fill != nullptr) {
    m_flags.push_back(m_filling ? kFilled : 0);
  }
  m_lineStart = position;
  m_breakAt = position;
  m_inBlanks = false;
}

std::size_t LineLayout::skipFitting(std::size_t from, std::size_t end) {
  // Most lines of most books are narrower than the window: they need no wrapping, only their
  // breaks found and, unless they are short enough to fit whatever they hold, their width summed.
  // A stretch too long to fit is left to the wrap, having cost a look at one line's worth; but a
  // whole paragraph from a line's start, with no tab or other control character in it, is
  // wrapped here a line at a time.
  const std::int64_t room = m_wrapWidth - m_x;
  if (room <= 0) {
    return from;
  }
  const auto surely = static_cast<std::size_t>(room / std::max<std::int32_t>(1, m_table->widest()));
  const auto atMost = static_cast<std::size_t>(room / std::max<std::int32_t>(1, m_table->narrowest()));
  const bool lineStart = from == m_lineStart && m_x == 0;
  const bool wholeParagraph = lineStart && !m_filling;
  // Without a fill the break after a paragraph taken whole starts the next line here, as extend()
  // would start it, and the next paragraph is taken at once: a line that fits costs a few steps.
  const bool goOn = lineStart && m_fill == nullptr;
  const auto* bytes = reinterpret_cast<const unsigned char*>(m_text.data());
  for (;;) {
    // A paragraph measured before: whether it fits takes a comparison.
    while (m_known != nullptr && m_nextKnown < m_known->count() && (*m_known)[m_nextKnown].start < from) {
      ++m_nextKnown;
    }
    std::size_t at = from;
    if (lineStart && m_known != nullptr && m_nextKnown < m_known->count() && (*m_known)[m_nextKnown].start == from &&
        (*m_known)[m_nextKnown].end < end) {
      const ParagraphWidths::Paragraph& paragraph = (*m_known)[m_nextKnown];
      at = paragraph.end;
      if (at - from <= atMost && paragraph.width <= room) {
        m_fitted += at - from;
      } else if (m_filling) {
        return from;
      } else {
        wrapPlain(from, at);
      }
    } else {
      const unsigned char* stop =
          FindControl(bytes + from, bytes + (wholeParagraph ? end : std::min(end, from + atMost + 1)));
      at = static_cast<std::size_t>(stop - bytes);
      if (at == from || at >= end || (*stop != '\n' && *stop != '\r')) {
        return from;
      }
      bool fits = at - from <= atMost;
      if (fits && at - from > surely) {
        fits = m_table->widthOf(bytes + from, stop) <= room;
      }
      if (fits) {
        m_fitted += at - from;
      } else if (!wholeParagraph) {
        return from;
      } else {
        wrapPlain(from, at);
      }
    }
    m_afterCr = false;
    const std::size_t next = bytes[at] == '\r' && at + 1 < m_text.size() && bytes[at + 1] == '\n' ? at + 2 : at + 1;
    if (!goOn || next >= end) {
      return at;
    }
    startLine(next);
    m_x = 0;
    from = next;
  }
}

void LineLayout::wrapPlain(std::size_t from, std::size_t at) {
  // As extend() wraps character by character: a blank never overflows (blanks hang past the
  // width), and the first character that does (not the line's first) moves the word that holds
  // it to the next line when a blank comes before it in the line, else breaks the line before it.
  const auto* bytes = reinterpret_cast<const unsigned char*>(m_text.data());
  const AdvanceTable& table = *m_table;
  const std::int64_t width = m_wrapWidth;
  std::size_t start = from;
  for (;;) {
    // The first character whose end passes the width, by four at a time while they all fit.
    std::int64_t x = 0;
    std::size_t i = start;
    for (; i + 4 <= at; i += 4) {
      const std::int64_t four = std::int64_t{table.width(bytes[i])} + table.width(bytes[i + 1]) +
                                table.width(bytes[i + 2]) + table.width(bytes[i + 3]);
      if (x + four > width) {
        break;
      }
      x += four;
    }
    for (; i < at; ++i) {
      x += table.width(bytes[i]);
      if (x > width) {
        break;
      }
    }
    // Past the width every character overflows: the first one that is no blank breaks the line.
    i = std::max(i, start + 1);
    while (i < at && IsBlank(bytes[i])) {
      ++i;
    }
    if (i >= at) {
      return;  // the line ends with the paragraph
    }
    std::size_t word = i;
    while (word > start && !IsBlank(bytes[word - 1])) {
      --word;
    }
    // The word moves whole; one too wide for a line by itself then breaks on the next.
    startLine(word > start ? word : i);
    start = word > start ? word : i;
  }
}

void LineLayout::extend(std::size_t end) {
  end = std::min(end, m_text.size());
  if (m_table == nullptr || end <= m_end) {
    return;
  }
  const AdvanceTable& table = *m_table;
  const auto* bytes = reinterpret_cast<const unsigned char*>(m_text.data());
  for (std::size_t i = skipFitting(m_end, end); i < end; ++i) {
    const unsigned char c = bytes[i];
    if (c == '\n' || c == '\r') {
      if (c == '\n' && m_afterCr) {
        // The LF of a CR LF: the line that the CR started begins after it.
        m_starts.back() = static_cast<std::int32_t>(i + 1);
        m_lineStart = m_breakAt = i + 1;
        m_afterCr = false;
      } else {
        if (m_fill != nullptr) {
          // The paragraph that the break starts, after the LF of a CR LF.
          const std::size_t next = c == '\r' && i + 1 < m_text.size() && m_text[i + 1] == '\n' ? i + 2 : i + 1;
          m_filling = m_fill->fills(m_text, next);
        }
        startLine(i + 1);
        m_x = 0;
        m_afterCr = c == '\r';
      }
      i = skipFitting(i + 1, end) - 1;
      continue;
    }
    m_afterCr = false;
    if (IsBlank(c)) {
      m_x += table.advanceAt(c, m_x);
      m_inBlanks = true;
      continue;
    }
    if (m_inBlanks) {
      m_breakAt = i;
      m_xAtBreak = m_x;
      m_inBlanks = false;
    }
    const std::int64_t width = table.width(c);
    if (m_x + width > m_wrapWidth && i > m_lineStart) {
      if (m_breakAt > m_lineStart && !(m_filling && hyphenate(i))) {
        // The word moves to the next line whole; it holds no blanks, so its width is the rest.
        const std::int64_t wordWidth = m_x - m_xAtBreak;
        startLine(m_breakAt);
        m_x = wordWidth;
      }
      if (m_x + width > m_wrapWidth && i > m_lineStart) {
        startLine(i);
        m_x = 0;
      }
    }
    m_x += width;
  }
  m_end = end;
}

bool LineLayout::hyphenate(std::size_t i) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(m_text.data());
  const std::size_t word = m_breakAt;
  const std::size_t limit = std::min(m_text.size(), i + kMaxHyphenatedWord);
  std::size_t wordEnd = i;
  while (wordEnd < limit && !IsBlank(bytes[wordEnd]) && !IsBreak(bytes[wordEnd])) {
    ++wordEnd;
  }
  const std::int64_t hyphen = m_table->width('-');
  const std::int64_t before = m_x - m_xAtBreak;  // the word up to the overflow
  // The last place where the word's first part and a hyphen fit: no point after it is asked for.
  std::size_t fitting = i;
  for (std::int64_t tail = 0; fitting > word && m_xAtBreak + before - tail + hyphen > m_wrapWidth;) {
    tail += m_table->width(bytes[--fitting]);
  }
  // The runs of letters that begin before the overflow, with their break points.
  struct Run {
    std::size_t begin;
    std::size_t end;
    std::uint64_t points;
  };
  std::array<Run, kMaxRuns> runs{};
  std::size_t runCount = 0;
  for (std::size_t at = word; at < i;) {
    if (!m_fill->isLetter(bytes[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < wordEnd && m_fill->isLetter(bytes[end])) {
      ++end;
    }
    if (at + kMinPart <= fitting && end - at >= 2 * kMinPart) {
      if (runCount == kMaxRuns) {
        std::move(runs.begin() + 1, runs.end(), runs.begin());
        --runCount;
      }
      runs[runCount++] = {at, end, m_fill->hyphenPoints(m_text.substr(at, end - at))};
    }
    at = end;
  }
  // The last point that leaves the word's first part, with its hyphen, in the line.
  std::int64_t tail = 0;  // the word from p to the overflow
  for (std::size_t p = i; p > word + 1; tail += m_table->width(bytes[--p])) {
    const bool afterHyphen = bytes[p - 1] == '-' && m_fill->isLetter(bytes[p - 2]) && p < wordEnd && m_fill->isLetter(bytes[p]);
    bool inserted = false;
    for (std::size_t r = runCount; r-- > 0 && !afterHyphen && !inserted && p <= fitting;) {
      inserted = runs[r].begin < p && p < runs[r].end && ((runs[r].points >> (p - runs[r].begin)) & 1) != 0;
    }
    if ((afterHyphen || inserted) && m_xAtBreak + before - tail + (inserted ? hyphen : 0) <= m_wrapWidth) {
      startLine(p);
      if (inserted) {
        m_flags[m_flags.size() - 2] |= kHyphenated;
      }
      m_x = tail;
      return true;
    }
  }
  return false;
}

int LineLayout::lineEnd(int line) const {
  return line + 1 < lineCount() ? lineStart(line + 1) : static_cast<int>(m_end);
}

int LineLayout::lineContentEnd(int line) const {
  int end = lineEnd(line);
  if (line + 1 >= lineCount()) {
    return end;
  }
  // Only a paragraph break ends a line with CR or LF.
  if (end > lineStart(line) && m_text[static_cast<std::size_t>(end - 1)] == '\n') {
    --end;
  }
  if (end > lineStart(line) && m_text[static_cast<std::size_t>(end - 1)] == '\r') {
    --end;
  }
  return end;
}

int LineLayout::lineFromChar(int position) const {
  const auto found = std::upper_bound(m_starts.begin(), m_starts.end(), position);
  if (found == m_starts.begin()) {
    return 0;
  }
  return static_cast<int>(found - m_starts.begin()) - 1;
}

bool LineLayout::justified(int line) const {
  return (flagsOf(line) & kFilled) != 0 && line + 1 < lineCount() && lineContentEnd(line) == lineEnd(line);
}

void LineLayout::positionsOf(int line, std::vector<std::int64_t>& xs) const {
  const int start = lineStart(line);
  const int end = lineContentEnd(line);
  xs.resize(static_cast<std::size_t>(end - start) + 1);
  std::int64_t x = 0;
  for (int i = start; i < end; ++i) {
    xs[static_cast<std::size_t>(i - start)] = x;
    if (m_table != nullptr) {
      x += m_table->advanceAt(static_cast<unsigned char>(m_text[static_cast<std::size_t>(i)]), x);
    }
  }
  xs.back() = x;
  if (m_table == nullptr || !justified(line)) {
    return;
  }
  const auto blank = [this](int i) { return IsBlank(static_cast<unsigned char>(m_text[static_cast<std::size_t>(i)])); };
  // The words end at the last one; blanks after it hang past the width.
  int wordsEnd = end;
  while (wordsEnd > start && blank(wordsEnd - 1)) {
    --wordsEnd;
  }
  const std::int64_t width = m_wrapWidth - (hyphenated(line) ? m_table->width('-') : 0);
  const std::int64_t extra = width - xs[static_cast<std::size_t>(wordsEnd - start)];
  // The gaps between words: runs of blanks after a word (the line's leading blanks are none).
  const auto gapAt = [&](int i) { return i > start && blank(i) && !blank(i - 1); };
  std::int64_t gaps = 0;
  for (int i = start; i < wordsEnd; ++i) {
    gaps += gapAt(i);
  }
  if (extra <= 0 || gaps == 0) {
    return;
  }
  // Each gap gets its share, so that the last word ends at the width to the unit.
  std::int64_t added = 0;
  std::int64_t gap = 0;
  for (int i = start; i < end; ++i) {
    xs[static_cast<std::size_t>(i - start)] += added;
    if (i < wordsEnd && gapAt(i)) {
      added += extra * (gap + 1) / gaps - extra * gap / gaps;
      ++gap;
    }
  }
  xs.back() += added;
}

std::int64_t LineLayout::xOf(int line, int position) const {
  if (m_table == nullptr) {
    return 0;
  }
  const int start = lineStart(line);
  const int end = std::clamp(position, start, lineContentEnd(line));
  if (justified(line)) {
    std::vector<std::int64_t> xs;
    positionsOf(line, xs);
    return xs[static_cast<std::size_t>(end - start)];
  }
  std::int64_t x = 0;
  for (int i = start; i < end; ++i) {
    x += m_table->advanceAt(static_cast<unsigned char>(m_text[static_cast<std::size_t>(i)]), x);
  }
  return x;
}

int LineLayout::positionAtX(int line, std::int64_t x) const {
  const int start = lineStart(line);
  const int end = lineContentEnd(line);
  if (m_table == nullptr) {
    return start;
  }
  if (justified(line)) {
    std::vector<std::int64_t> xs;
    positionsOf(line, xs);
    for (int i = start; i < end; ++i) {
      const std::int64_t left = xs[static_cast<std::size_t>(i - start)];
      const std::int64_t advance = xs[static_cast<std::size_t>(i - start) + 1] - left;
      if (x < left + advance / 2 + advance % 2) {
        return i;
      }
    }
    return end;
  }
  std::int64_t left = 0;
  for (int i = start; i < end; ++i) {
    const std::int64_t advance =
        m_table->advanceAt(static_cast<unsigned char>(m_text[static_cast<std::size_t>(i)]), left);
    if (x < left + advance / 2 + advance % 2) {
      return i;
    }
    left += advance;
  }
  return end;
}
