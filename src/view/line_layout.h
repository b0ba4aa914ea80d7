#pragma once

#include "view/advance_table.h"
#include "view/paragraph_widths.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// The first control character (below 0x20: a break, a tab) in [from, end), or end.
const unsigned char* FindControl(const unsigned char* from, const unsigned char* end);

// What a layout does with the lines of some paragraphs beyond wrapping them: it stretches each
// line but the paragraph's last to the width, widening the gaps between words, and breaks a
// word that does not fit with a hyphen that is only drawn, never part of the text. Shared by the
// threads that lay out, so it must not change.
class LineFill {
 public:
  virtual ~LineFill() = default;
  // Whether the paragraph that starts at text[paragraphStart] is filled so.
  virtual bool fills(std::string_view text, std::size_t paragraphStart) const = 0;
  // Where a word of letters may break: bit k set for a break before its character k.
  virtual std::uint64_t hyphenPoints(std::string_view word) const = 0;
  // The bytes of the text that are letters a word may break between.
  bool isLetter(unsigned char byte) const { return m_letters[byte]; }

 protected:
  std::array<bool, 256> m_letters{};
};

// The display lines of a text wrapped at a width: paragraphs end at CR LF, CR or LF, lines break
// after blanks (which may hang past the width), and a word longer than the line breaks inside
// it. Every line holds at least one character, and a text that ends with a paragraph break ends
// with an empty line, as a rich edit control counts them.
//
// The layout grows as the text arrives: extend() lays out the text up to a given end, carrying
// its state over, so a CR at the end of one piece and an LF at the start of the next still make
// one break. A layout may also begin at a paragraph's start inside the text; its lines are then
// counted from there, and layouts of neighbouring stretches join into one.
class LineLayout {
 public:
  // An empty text: one empty line.
  LineLayout();

  // Starts afresh over text, of which nothing is laid out yet; the text and the table must
  // outlive the layout's use. A width below one unit is taken as one unit. A begin other than 0
  // must be a paragraph's start (just after a break, and not between a CR and its LF).
  // With a fill, its paragraphs are justified and hyphenated; it must outlive the layout's use.
  // Widths measured over the same text and table, if given, spare measuring those paragraphs.
  void reset(std::string_view text, const AdvanceTable& table, std::int64_t wrapWidth, std::size_t begin = 0,
             const LineFill* fill = nullptr, const ParagraphWidths* widths = nullptr);
  // Lays out up to end (held to the text's size).
  void extend(std::size_t end);
  // reset() and extend() to the end of the text.
  void layOut(std::string_view text, const AdvanceTable& table, std::int64_t wrapWidth,
              const LineFill* fill = nullptr);

  // Takes over the lines of the layout that follows this one: it began where this one ends,
  // at a paragraph's start, over the same text, table and width.
  void append(LineLayout&& next);

  std::string_view text() const { return m_text.substr(0, m_end); }
  const AdvanceTable* table() const { return m_table; }
  std::size_t begin() const { return static_cast<std::size_t>(m_starts.front()); }
  // Where the laid-out text ends.
  std::size_t end() const { return m_end; }
  std::int64_t wrapWidth() const { return m_wrapWidth; }
  const LineFill* fill() const { return m_fill; }

  int lineCount() const { return static_cast<int>(m_starts.size()); }
  // Room for that many lines in all, so that joining layouts copies each once.
  void reserveLines(std::size_t lines) {
    m_starts.reserve(lines);
    if (!m_flags.empty()) {
      m_flags.reserve(lines);
    }
  }
  // The characters of lines that fit whole, passed over without being wrapped one by one: what
  // share of a text they are tells how soon it is laid out.
  std::size_t fittedChars() const { return m_fitted; }
  // The first character of a line; the line must exist.
  int lineStart(int line) const { return m_starts[static_cast<std::size_t>(line)]; }
  // Where the line's characters end, before its paragraph break.
  int lineContentEnd(int line) const;
  // Where the next line starts, or the end of the text for the last line.
  int lineEnd(int line) const;
  // The line that holds a character; positions are held to the text.
  int lineFromChar(int position) const;

  // The line ends in a word broken by the layout: a hyphen is drawn after its content.
  bool hyphenated(int line) const { return (flagsOf(line) & kHyphenated) != 0; }
  // The line is stretched to the width: a line of a filled paragraph that goes on after it.
  bool justified(int line) const;

  // The distance from the line's start to a position in it, in table units; in a justified line
  // with the gaps widened.
  std::int64_t xOf(int line, int position) const;
  // The position in the line nearest to x (from the line's start, in table units).
  int positionAtX(int line, std::int64_t x) const;
  // The x of every position of the line from its start to its content end (one more than its
  // characters), as xOf gives them.
  void positionsOf(int line, std::vector<std::int64_t>& xs) const;

 private:
  static constexpr std::uint8_t kFilled = 1;      // the line's paragraph is filled
  static constexpr std::uint8_t kHyphenated = 2;  // it ends in a hyphen of the layout's
  std::uint8_t flagsOf(int line) const {
    return m_flags.empty() ? 0 : m_flags[static_cast<std::size_t>(line)];
  }
  void startLine(std::size_t position);
  // Where the layout may go on from a position: past the characters up to the next paragraph
  // break when they fit in the line whatever they are, else the position itself.
  std::size_t skipFitting(std::size_t from, std::size_t end);
  // Wraps a paragraph's characters [from, at), none of them a control character, from the start
  // of a line, with the lines that extend() would give them.
  void wrapPlain(std::size_t from, std::size_t at);
  // The word that overflows at position i breaks with a hyphen where one fits; false when none does.
  bool hyphenate(std::size_t i);

  std::string_view m_text;
  const AdvanceTable* m_table = nullptr;
  std::int64_t m_wrapWidth = 1;
  const LineFill* m_fill = nullptr;
  const ParagraphWidths* m_known = nullptr;
  std::size_t m_nextKnown = 0;  // the first measured paragraph not passed yet
  std::vector<std::int32_t> m_starts;
  std::vector<std::uint8_t> m_flags;  // one per line with a fill, else none
  std::size_t m_end = 0;
  std::size_t m_fitted = 0;

  // The state carried from one piece to the next.
  std::size_t m_lineStart = 0;
  std::size_t m_breakAt = 0;  // where the line may break after blanks; m_lineStart when nowhere
  std::int64_t m_x = 0;
  std::int64_t m_xAtBreak = 0;
  bool m_inBlanks = false;
  bool m_afterCr = false;
  bool m_filling = false;           // the paragraph is filled
};
