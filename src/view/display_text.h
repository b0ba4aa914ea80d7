#pragma once

#include "reading/decoded_book.h"

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How a book view shows a text: as the paragraphs that its layout finds, or with the file's own
// lines.
enum class BookLayout : std::uint8_t { Paragraphs, AsInFile };

// A book's text (one byte a character) as the view shows it in paragraphs: each paragraph and heading
// on one line that the view wraps, verse, tables and pseudo-graphics with their own lines, the
// file's blank lines between blocks. Every shown byte is a byte of the file or a blank or line
// break that stands for a line end, so a place in the file and a place on the screen map to each
// other.
class DisplayText {
 public:
  // The file's text as it is: every offset maps to itself.
  DisplayText() = default;

  // The shown text; empty when it is the file's.
  std::string_view text() const { return {m_text.get(), m_size}; }
  // Whatever keeps the shown text alive.
  std::shared_ptr<const void> owner() const { return m_text; }
  bool sameAsFile() const { return m_text == nullptr; }

  // The file offset of a shown character; a blank or line break that stands for a line end maps
  // to the end of the line before it.
  std::size_t fileOffset(std::size_t shown) const;
  // Where a file offset shows: at its character, or where the file's next shown character shows
  // when it was not shown (a line end, an indent, a dropped hyphen, blank lines).
  std::size_t shownOffset(std::size_t file) const;
  // Whether the shown character lies in a heading, which shows centred.
  bool centred(std::size_t shown) const;
  // The shown ranges of the paragraphs (not headings, verse, tables or pseudo-graphics), in order.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& paragraphs() const { return m_paragraphs; }
  // Those of the headings, in order.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& headings() const { return m_centred; }

 private:
  friend DisplayText ParagraphDisplay(std::string_view file, const CharacterTable& characters);
  struct Run {
    std::uint32_t shown;
    std::uint32_t file;
    std::uint32_t length;
  };
  // Written on every processor, so never filled beforehand.
  std::shared_ptr<const char[]> m_text;
  std::size_t m_size = 0;
  std::shared_ptr<const Run[]> m_runs;  // the file's bytes as they are shown, in order
  std::size_t m_runCount = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> m_centred;  // shown ranges
  std::vector<std::pair<std::uint32_t, std::uint32_t>> m_paragraphs;
};

// The paragraph display of a book's text whose bytes stand for the table's characters; the
// file's own lines (sameAsFile) where no layout is found in it.
DisplayText ParagraphDisplay(std::string_view file,
                             const CharacterTable& characters = PageCharacters(TextCodePage::Windows1251));

// The paragraph display of a book's text made on a thread of its own, so that it is under way while
// the window for the book is made; the view that shows the text takes it.
class PreparedDisplay {
 public:
  PreparedDisplay() = default;
  // Starts making the display of the text's first limit bytes.
  PreparedDisplay(std::shared_ptr<const std::string> text, std::shared_ptr<const CharacterTable> characters,
                  std::size_t limit);
  // The display, waited for, when it was made of that text's first limit bytes with that table;
  // none otherwise. Either way nothing is prepared after it.
  std::optional<DisplayText> take(const std::string* text, const CharacterTable* characters, std::size_t limit);

 private:
  std::shared_ptr<const std::string> m_text;
  std::shared_ptr<const CharacterTable> m_characters;
  std::size_t m_limit = 0;
  std::future<DisplayText> m_display;
};

// A line that heads a part of a book: where its text starts in the file, and the text.
struct BookHeading {
  std::size_t fileOffset = 0;
  std::string text;  // the file's bytes
  bool operator==(const BookHeading&) const = default;
};
// The headings that the paragraph layout finds in a book's text (of the table's characters), in
// order, whichever way the book is shown: for its contents.
std::vector<BookHeading> FindBookHeadings(std::string_view file, const CharacterTable& characters);
// The same from the paragraph display of the text, which has laid it out already; nothing when
// the display shows the file as it is.
std::vector<BookHeading> HeadingsOf(const DisplayText& display, std::string_view file);
