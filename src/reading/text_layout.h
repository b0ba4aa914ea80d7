#pragma once

#include "reading/code_page.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A book's text laid out as a reader sees it: paragraphs of hard-wrapped lines joined, headings,
// and blocks that keep their lines (pseudo-graphics, tables, verse). The layout holds no text of
// its own: every displayed character is a byte range of the original text, so a position in
// either layout is the same offset in the file.

// An offset in a text or in a block's displayed text: a layout covers at most the first
// kMaxLaidOutText bytes of a text (a book is some megabytes; the view counts in int anyway).
using TextOffset = std::uint32_t;
inline constexpr std::size_t kMaxLaidOutText = 0xFFFFFFF0u;

// How a span of the file goes on to the next span of its block.
enum class SpanJoin : std::uint8_t {
  LineBreak,   // the next span starts a new displayed line (and the block's last span)
  Space,       // the line end between them shows as one blank
  DropHyphen,  // a word broken at the line end: the hyphen after the span is not shown
  Direct,      // the span ends with a hyphen that stays ("Северо-" "Запад"); no blank follows
};

struct TextSpan {
  TextOffset begin = 0;  // in the file
  TextOffset end = 0;
  TextOffset shown = 0;  // where it starts in its block's displayed text
  SpanJoin join = SpanJoin::LineBreak;
  // For a LineBreak join, the line breaks shown after it: more than one in the file's own layout,
  // where empty lines follow.
  std::uint32_t lineBreaks = 1;
};

enum class BlockKind : std::uint8_t {
  Paragraph,       // wraps at the window's width
  Heading,         // one centred line
  Verse,           // short lines in a stanza, kept as they are
  PseudoGraphics,  // box drawing and shading, kept
  Table,           // aligned columns, kept
  AsInFile,        // the file's own lines, blank ones too: no layout was found
};

struct TextBlock {
  BlockKind kind = BlockKind::Paragraph;
  std::uint32_t blankLinesBefore = 0;  // the blank lines of the file between it and the block before
  TextOffset firstSpan = 0;
  TextOffset spanCount = 0;
  TextOffset shownLength = 0;  // of its displayed text
};

// Why a line may head a chapter.
enum class HeadingReason : std::uint8_t { Centred, ChapterWord, Number, Capitals };

struct HeadingCandidate {
  TextOffset begin = 0;  // the line's text in the file
  TextOffset end = 0;
  std::size_t block = 0;
  HeadingReason reason = HeadingReason::Centred;
};

// How the book marks its paragraphs, as its statistics show.
enum class ParagraphMarking : std::uint8_t {
  AsInFile,      // nothing found: the file's lines
  LinePerParagraph,  // not hard-wrapped: each line is a paragraph
  HardWrapped,   // lines wrapped at a common right edge; indents, blank lines, short lines end paragraphs
};

// A place in the displayed text: a block and a character of its displayed text.
struct ShownPosition {
  std::size_t block = 0;
  std::size_t offset = 0;
};

class TextLayout {
 public:
  std::string_view text() const { return m_text; }
  ParagraphMarking marking() const { return m_marking; }
  // The common right edge of a hard-wrapped text, in characters; 0 otherwise.
  std::size_t wrapWidth() const { return m_wrapWidth; }
  const std::vector<TextBlock>& blocks() const { return m_blocks; }
  const std::vector<TextSpan>& spans() const { return m_spans; }
  const std::vector<HeadingCandidate>& headings() const { return m_headings; }

  // The block's displayed text: its spans' bytes, a blank for each Space join, '\n' between lines.
  std::string shownText(std::size_t block) const;
  // Where a file offset shows: in the span that holds it, or at the next shown character when it
  // was not shown (a line end, an indent, a dropped hyphen); past the end, the end of the last block.
  ShownPosition locate(std::size_t fileOffset) const;
  // The file offset of a displayed character; a blank or line break that a join shows maps to
  // the end of the span before it.
  std::size_t fileOffset(ShownPosition position) const;

 private:
  friend class TextLayoutBuilder;
  friend TextLayout AsInFileLayout(std::string_view text);
  std::string_view m_text;
  ParagraphMarking m_marking = ParagraphMarking::AsInFile;
  std::size_t m_wrapWidth = 0;
  std::vector<TextBlock> m_blocks;
  std::vector<TextSpan> m_spans;
  std::vector<HeadingCandidate> m_headings;
};

// Detects how the text marks its paragraphs and lays it out; the code page tells letters, capitals
// and box drawing. Linear in the text's size; a text of several pieces of minPiece bytes is
// measured and laid out in pieces at once, with the same result. The text must outlive the layout.
inline constexpr std::size_t kMinReadingPiece = 256 * 1024;
TextLayout LayOutText(std::string_view text, TextCodePage page, std::size_t minPiece = kMinReadingPiece);
// The same for a text whose bytes stand for other bytes of a single-byte page: byte b is read as
// (*map)[b] of the page, without a copy of the text read so. No map reads every byte as itself.
using LayoutByteMap = std::array<char, 256>;
TextLayout LayOutText(std::string_view text, TextCodePage page, const LayoutByteMap* map,
                      std::size_t minPiece = kMinReadingPiece);
// The same layout in the pieces that it is made in at once, not joined: each piece a layout of
// the blocks of some lines, in order, its blocks' spans and its headings' blocks counted from its
// own first. What LayOutText gives is the pieces joined.
struct TextLayoutPieces {
  ParagraphMarking marking = ParagraphMarking::AsInFile;
  std::size_t wrapWidth = 0;
  std::vector<TextLayout> pieces;
};
TextLayoutPieces LayOutTextInPieces(std::string_view text, TextCodePage page, const LayoutByteMap* map,
                                    std::size_t minPiece = kMinReadingPiece);
// The file's own lines, one block of kind AsInFile.
TextLayout AsInFileLayout(std::string_view text);
