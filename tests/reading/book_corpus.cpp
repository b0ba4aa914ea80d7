/*
 * Makes synthetic Russian books whose true line starts are known, because each line is recorded as
 * it is written. MakeBookCorpus filters the sources into a word list and gives each book a
 * BookWriter, which draws words and random choices, gathers the text in UTF-8 and converts it to
 * code page 866 at the end. Paragraphs go through WrapWords, and only the first line of each is
 * marked as a start. All choices in a book come from one generator, so adding or reordering a draw
 * changes everything after it.
 */
#include "reading/book_corpus.h"

#include "reading/code_page.h"
#include "reading/fortune_texts.h"

#include <algorithm>
#include <random>
#include <sstream>

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte Cyrillic letter
// and a three-byte box character are one column each.
std::size_t Columns(const std::string& utf8) {
  std::size_t n = 0;
  for (const char c : utf8) {
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }
  return n;
}

std::string Capitalized(std::string word) {
  std::size_t at = 0;
  if (word.empty()) {
    return word;
  }
  char32_t c = NextUtf8(word, at);
  // Capitals lie 0x20 below the small letters: U+0430 becomes U+0410. The letter U+0451 is outside
  // this range and stays as it is, as do Latin letters.
  if (c >= U'а' && c <= U'я') {
    std::string out;
    AppendUtf8(out, c - 0x20);
    return out + word.substr(at);
  }
  return word;
}

// The books' words: every token of the sources that has a Russian letter and no odd character.
std::vector<std::string> Words(const std::vector<std::string>& sources) {
  std::vector<std::string> words;
  for (const std::string& source : sources) {
    std::istringstream in(source);
    std::string token;
    while (in >> token) {
      bool russian = false;
      bool odd = false;
      for (std::size_t at = 0; at < token.size();) {
        const char32_t c = NextUtf8(token, at);
        russian = russian || (c >= 0x0410 && c <= 0x044F);
        // ASCII punctuation and digits pass, so a word may keep its comma; beyond ASCII, only
        // Russian letters do.
        odd = odd || (c >= 0x80 && !(c >= 0x0410 && c <= 0x044F) && c != 0x0401 && c != 0x0451);
      }
      // With hyphenated tokens dropped, a hyphen at the end of a wrapped line comes from
      // WrapWords. The limit of 16 columns keeps each word far below the narrowest line of 60.
      if (russian && !odd && token.find('-') == std::string::npos && Columns(token) <= 16) {
        words.push_back(token);
      }
    }
  }
  return words;
}

// Holds the word list by reference, so the list must outlive the writer, and it must not be empty,
// since positions are taken modulo its size.
class BookWriter {
 public:
  BookWriter(const std::vector<std::string>& words, unsigned seed) : m_words(words), m_random(seed) {
    m_next = m_random() % m_words.size();
  }

  // Both ends are included: pick(60, 78) is 60 plus a remainder of 0 to 18. The remainder of
  // std::mt19937 is the same on every standard library, which std::uniform_int_distribution does
  // not promise. Needs low <= high.
  std::size_t pick(std::size_t low, std::size_t high) { return low + m_random() % (high - low + 1); }

  // Takes words in source order from where the last call stopped, going round at the end of the
  // list. The count must be at least 1, because the first and last words are changed.
  std::vector<std::string> sentenceWords(std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
      out.push_back(m_words[m_next++ % m_words.size()]);
    }
    out.front() = Capitalized(out.front());
    out.back() += ".";
    return out;
  }
  std::vector<std::string> paragraphWords(std::size_t sentences) {
    std::vector<std::string> out;
    for (std::size_t s = 0; s < sentences; ++s) {
      auto more = sentenceWords(pick(4, 14));
      out.insert(out.end(), more.begin(), more.end());
    }
    return out;
  }
  // Widths for the lines of a paragraph broken by eye.
  std::vector<std::size_t> raggedWidths() {
    // All 64 are drawn whatever the paragraph's length, so each call uses up the same number of
    // random values.
    std::vector<std::size_t> widths(64);
    for (std::size_t& w : widths) {
      w = pick(60, 78);
    }
    return widths;
  }
  std::string joined(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& w : words) {
      line += (line.empty() ? "" : " ") + w;
    }
    return line;
  }

  // The text must hold no line break of its own, or m_lines would fall behind. The number is
  // recorded before the count rises, which makes it zero-based and ascending.
  void line(const std::string& text, bool startsShownLine) {
    if (startsShownLine) {
      m_book.breakLines.push_back(m_lines);
    }
    m_text += text;
    m_text += m_crlf ? "\r\n" : "\n";
    ++m_lines;
  }
  void blank() { line("", false); }

  // Call it last: it moves the book out of the writer. Conversion waits until here because the
  // column counts work on UTF-8.
  CorpusBook finish(std::string name, bool hardWrapped, std::size_t layout) {
    m_book.name = std::move(name);
    m_book.text = FromUtf8(m_text, TextCodePage::Dos866);
    m_book.hardWrapped = hardWrapped;
    m_book.layout = layout;
    return std::move(m_book);
  }

  // Must come before the first line, or the book would mix line endings.
  void setCrLf(bool crlf) { m_crlf = crlf; }

 private:
  const std::vector<std::string>& m_words;
  std::mt19937 m_random;
  std::size_t m_next = 0;
  std::string m_text;
  std::size_t m_lines = 0;
  bool m_crlf = true;
  CorpusBook m_book;
};

// A text of 7 columns at width 70 gets 31 blanks. One as wide as the line or wider gets none,
// which also keeps the unsigned subtraction from wrapping.
std::string Centred(const std::string& text, std::size_t width) {
  const std::size_t columns = Columns(text);
  return std::string(columns < width ? (width - columns) / 2 : 0, ' ') + text;
}

// Indexed by chapter, so it must have at least as many entries as a book can have chapters, now 4.
const char* const kRoman[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};

// Short verse lines, one sentence of a few words to four lines.
void WriteStanza(BookWriter& book, const std::string& margin) {
  for (int l = 0; l < 4; ++l) {
    auto verseWords = book.sentenceWords(book.pick(2, 5));
    // Removes the period that sentenceWords added, to make room for the verse's own mark.
    verseWords.back().pop_back();
    verseWords.back() += l == 3 ? "." : ",";
    std::string verse = book.joined(verseWords);
    // A word with its mark is at most 17 columns, so the loop ends with at least one word left.
    while (Columns(verse) > 36) {
      verseWords.pop_back();
      verse = book.joined(verseWords);
    }
    book.line(margin + verse, true);
  }
}

// A collection of sayings as the demo library makes them of fortunes: the author and the title,
// then sayings between blank lines, most of them signed on a line indented with blanks. A saying
// is a line or a few broken short of the right edge, a dialogue, or a stanza.
CorpusBook WriteSayings(BookWriter& book, std::size_t index) {
  // Sayings come at indexes 6, 13, 20 and so on, so ragged and evenly wrapped collections
  // alternate.
  const bool ragged = index % 2 == 0;
  const std::size_t width = book.pick(64, 80);
  book.line(book.joined(book.sentenceWords(2)), true);
  book.line(book.joined(book.sentenceWords(book.pick(1, 4))), true);
  book.blank();
  for (std::size_t saying = book.pick(40, 90); saying > 0; --saying) {
    // Out of ten: six are paragraphs, one a dialogue, one a stanza and two a single line.
    const std::size_t what = book.pick(0, 9);
    const auto wrapped = [&](const std::vector<std::string>& words) {
      bool first = true;
      const std::vector<std::size_t> widths = ragged ? book.raggedWidths() : std::vector<std::size_t>{width};
      for (const std::string& text : WrapWords(words, widths, 0)) {
        book.line(text, first);
        first = false;
      }
    };
    if (what <= 5) {
      wrapped(book.paragraphWords(book.pick(1, 3)));
    } else if (what == 6) {
      for (std::size_t turn = book.pick(2, 4); turn > 0; --turn) {
        auto words = book.sentenceWords(book.pick(3, 16));
        words.insert(words.begin(), "-");
        wrapped(words);
      }
    } else if (what == 7) {
      WriteStanza(book, "");
    } else {
      book.line(book.joined(book.sentenceWords(book.pick(2, 6))), true);
    }
    if (book.pick(0, 2) != 0) {
      const auto name = book.sentenceWords(2);
      book.line(std::string(16, ' ') + "-- " + Capitalized(name[0]) + " " + Capitalized(name[1]), true);
    }
    book.blank();
  }
  return book.finish(ragged ? "sayings, ragged" : "sayings, wrapped at " + std::to_string(width), true,
                     kSayingsLayout);
}

}  // namespace

std::vector<std::string> WrapWords(const std::vector<std::string>& words, std::size_t width, std::size_t indent,
                                   bool justified, bool hyphenated) {
  return WrapWords(words, std::vector<std::size_t>{width}, indent, justified, hyphenated);
}

// Works in two passes: words are first dealt out to lines, then each line is joined with its
// blanks, since justifying needs to know the whole line and whether another follows. The widths
// must not be empty; no words give no lines.
std::vector<std::string> WrapWords(const std::vector<std::string>& words, const std::vector<std::size_t>& widths,
                                   std::size_t indent, bool justified, bool hyphenated) {
  std::vector<std::vector<std::string>> lines(1);
  const auto widthOf = [&](std::size_t line) { return widths[std::min(line, widths.size() - 1)]; };
  std::size_t columns = indent;
  const auto put = [&](const std::string& word) {
    const std::size_t w = Columns(word);
    // The 1 is the blank before the word. A word too wide for any line still goes on an empty one,
    // so no empty line is made.
    if (!lines.back().empty() && columns + 1 + w > widthOf(lines.size() - 1)) {
      lines.emplace_back();
      columns = 0;
    }
    columns += (lines.back().empty() ? 0 : 1) + w;
    lines.back().push_back(word);
  };
  for (const std::string& word : words) {
    const std::size_t w = Columns(word);
    const std::size_t width = widthOf(lines.size() - 1);
    // Five columns are the least that a break needs: a blank, three letters and the hyphen.
    if (hyphenated && !lines.back().empty() && columns + 1 + w > width && columns + 5 <= width && w >= 7) {
      // The most letters that fit, and a hyphen.
      const std::size_t room = width - columns - 1;
      // At width 60 with 50 columns used, a word of 12 has room for 9: 8 letters and the hyphen
      // fill the line, and 4 letters move on. Stopping at w - 3 leaves at least three columns for
      // the second half.
      const std::size_t head = std::min(room - 1, w - 3);
      bool letters = true;
      std::string first;
      std::size_t at = 0;
      for (std::size_t k = 0; k < head; ++k) {
        const char32_t c = NextUtf8(word, at);
        letters = letters && ((c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451);
        AppendUtf8(first, c);
      }
      if (head >= 3 && letters) {
        put(first + "-");
        // What is left of the line is too short for this half, so put starts a new line with it.
        put(word.substr(at));
        continue;
      }
    }
    put(word);
  }
  std::vector<std::string> out;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const auto& line = lines[l];
    if (line.empty()) {
      continue;
    }
    std::size_t used = l == 0 ? indent : 0;
    for (const auto& word : line) {
      used += Columns(word);
    }
    const std::size_t gaps = line.size() - 1;
    const bool widen = justified && l + 1 < lines.size() && gaps > 0;
    // A line of two or more words was filled within its width, so this cannot go below zero.
    const std::size_t blanks = widen ? widthOf(l) - used : gaps;
    std::string text(l == 0 ? indent : 0, ' ');
    for (std::size_t k = 0; k < line.size(); ++k) {
      if (k > 0) {
        // The remainder goes to the leftmost gaps: 11 blanks over 4 gaps give 3, 3, 3 and 2.
        // Without justifying, each gap gets one.
        text += std::string(blanks / gaps + (k <= blanks % gaps ? 1 : 0), ' ');
      }
      text += line[k];
    }
    out.push_back(text);
  }
  return out;
}

std::vector<CorpusBook> MakeBookCorpus(const std::vector<std::string>& sources, unsigned seed, std::size_t count) {
  const std::vector<std::string> words = Words(sources);
  std::vector<CorpusBook> books;
  if (words.empty()) {
    return books;
  }
  for (std::size_t index = 0; index < count; ++index) {
    // Each book has its own seed from its index, so asking for more books leaves the earlier ones
    // unchanged.
    BookWriter book(words, seed + static_cast<unsigned>(index) * 7919u);
    book.setCrLf(index % 5 != 4);
    const std::size_t kind = index % kCorpusLayouts;
    if (kind == kSayingsLayout) {
      books.push_back(WriteSayings(book, index));
      continue;
    }
    const bool hardWrapped = kind != kLinePerParagraphLayout;
    const std::size_t width = book.pick(60, 78);
    // Kinds 0 and 4 have indents, 1 and 3 blank lines, and 2 both, so each wrapped kind marks its
    // paragraphs somehow; kind 5 has blank lines too.
    const bool indents = kind == 0 || kind == 2 || kind == 4;
    const bool blankLines = kind == 1 || kind == 2 || kind == 3 || kind == 5;
    const std::size_t indent = indents ? book.pick(2, 5) : 0;
    // A third of them ragged: each line broken where the typist chose, short of 60 to 78 columns.
    const bool ragged = (index / kCorpusLayouts) % 3 == 2;
    // Indexes 7 to 13 are justified and 14 to 20 ragged, never both. Hyphenation changes every
    // seven books, so the combinations repeat after 42.
    const bool justified = (index / kCorpusLayouts) % 3 == 1;
    const bool hyphenated = (index / kCorpusLayouts) % 2 == 1;
    std::string name = !hardWrapped ? "a line per paragraph"
                       : ragged     ? "wrapped ragged at 60 to 78"
                                    : "wrapped at " + std::to_string(width);
    name += hardWrapped && justified ? ", justified" : "";
    name += hardWrapped && hyphenated ? ", hyphenated" : "";
    name += indents ? ", indents" : "";
    name += blankLines ? ", blank lines" : "";
    const std::size_t chapters = book.pick(2, 4);
    for (std::size_t chapter = 0; chapter < chapters; ++chapter) {
      // A heading between blank lines, of one of the usual kinds.
      if (chapter > 0 || book.pick(0, 1) == 0) {
        book.blank();
      }
      const std::size_t style = book.pick(0, 3);
      const std::string heading = style == 0   ? "Глава " + std::to_string(chapter + 1)
                                  : style == 1 ? "ГЛАВА " + std::string(kRoman[chapter])
                                  : style == 2 ? std::string(kRoman[chapter])
                                               : UpperCaseUtf8(book.joined(book.sentenceWords(book.pick(1, 4))));
      book.line(hardWrapped && book.pick(0, 1) == 0 ? Centred(heading, width) : heading, true);
      book.blank();
      const std::size_t pieces = book.pick(6, 14);
      for (std::size_t piece = 0; piece < pieces; ++piece) {
        // Out of twenty: one each for verse, table and list, three for dialogue (3 to 5) and
        // fourteen for paragraphs.
        const std::size_t what = book.pick(0, 19);
        if (what == 0) {
          // Verse: stanzas of four short lines.
          book.blank();
          const std::string margin(book.pick(0, 1) ? book.pick(4, 10) : 0, ' ');
          for (std::size_t stanza = book.pick(1, 3); stanza > 0; --stanza) {
            WriteStanza(book, margin);
            book.blank();
          }
        } else if (what == 1) {
          // A table drawn with box characters.
          book.blank();
          const std::size_t cell = book.pick(10, 18);
          std::string rule;
          // Appended in a loop because the character is three bytes in UTF-8, which the fill
          // constructor of std::string cannot repeat.
          for (std::size_t i = 0; i < cell; ++i) {
            rule += "═";
          }
          book.line("╔" + rule + "╦" + rule + "╗", true);
          for (std::size_t row = book.pick(2, 5); row > 0; --row) {
            std::string left = book.sentenceWords(1).front();
            left.pop_back();
            // The Cyrillic word is padded by columns, while the number below is ASCII and can go
            // by size. Either takes cell - 1 columns, and the blank in the row makes up the cell.
            while (Columns(left) < cell - 1) {
              left += ' ';
            }
            std::string right = std::to_string(book.pick(1, 999));
            while (right.size() < cell - 1) {
              right = ' ' + right;
            }
            book.line("║ " + left.substr(0, left.size()) + "║" + right + " ║", true);
          }
          book.line("╚" + rule + "╩" + rule + "╝", true);
          book.blank();
        } else if (what == 2) {
          // A numbered list.
          book.blank();
          for (std::size_t item = 1; item <= book.pick(2, 5); ++item) {
            book.line(std::to_string(item) + ". " + book.joined(book.sentenceWords(book.pick(2, 6))), true);
          }
          book.blank();
        } else {
          // A paragraph, or a line of dialogue.
          const bool dialogue = what < 6;
          auto paragraph = dialogue ? book.sentenceWords(book.pick(2, 8)) : book.paragraphWords(book.pick(1, 6));
          if (dialogue) {
            paragraph.insert(paragraph.begin(), "-");
          }
          // The first piece needs none, since the heading already left a blank line.
          if (blankLines && piece > 0) {
            book.blank();
          }
          if (!hardWrapped) {
            book.line(std::string(indent, ' ') + book.joined(paragraph), true);
            continue;
          }
          bool first = true;
          const std::vector<std::size_t> widths = ragged ? book.raggedWidths() : std::vector<std::size_t>{width};
          for (const std::string& text : WrapWords(paragraph, widths, indent, justified, hyphenated)) {
            book.line(text, first);
            first = false;
          }
        }
      }
    }
    books.push_back(book.finish(name, hardWrapped, kind));
  }
  return books;
}
