// Paragraph detection over the made corpus, judged by where its displayed lines start, beside the
// file's own lines; and the joins, headings and bad input on small texts.
#include "reading/book_corpus.h"
#include "reading/fortune_texts.h"
#include "reading/text_layout.h"
#include "support/layout_round_trip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace {

// The lines (from 0) where the layout's displayed lines start.
std::set<std::size_t> ShownLineStarts(const TextLayout& layout) {
  std::vector<std::size_t> lineStarts{0};
  const std::string_view text = layout.text();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR counts only when no LF follows it, so CR LF ends one line, at its LF, and a lone CR
    // ends a line as well.
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      lineStarts.push_back(i + 1);
    }
  }
  const auto lineOf = [&](std::size_t offset) {
    return static_cast<std::size_t>(std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) -
                                    lineStarts.begin()) - 1;
  };
  std::set<std::size_t> starts;
  for (const TextBlock& block : layout.blocks()) {
    for (std::size_t s = block.firstSpan; s < block.firstSpan + block.spanCount; ++s) {
      const TextSpan& span = layout.spans()[s];
      // A displayed line starts with a block's first span or after a LineBreak join; any other
      // join carries the line on, so the file line under that span is not a start.
      const bool startsLine = s == block.firstSpan || layout.spans()[s - 1].join == SpanJoin::LineBreak;
      // An empty span shows no characters, so it adds no start.
      if (startsLine && span.end > span.begin) {
        starts.insert(lineOf(span.begin));
      }
    }
  }
  return starts;
}

// Tallies of found line starts against the true ones. add() may be called for many books; f1()
// then weighs every boundary alike, so a book with many paragraphs counts for more than a short
// one.
struct Counts {
  std::size_t truePositive = 0;
  std::size_t falsePositive = 0;
  std::size_t falseNegative = 0;
  void add(const std::set<std::size_t>& found, const std::vector<std::size_t>& truth) {
    // As a set, a line listed twice in the truth counts once, and lookups need no sorted input.
    const std::set<std::size_t> right(truth.begin(), truth.end());
    for (const std::size_t line : found) {
      (right.count(line) != 0 ? truePositive : falsePositive) += 1;
    }
    for (const std::size_t line : right) {
      falseNegative += found.count(line) == 0;
    }
  }
  // The harmonic mean of precision and recall, written in counts: 8 right, 1 false and 3 missed
  // give 16 / (16 + 4) = 0.8. With nothing right it is 0, which also avoids 0 / 0 when both sets
  // are empty.
  double f1() const {
    const double tp = static_cast<double>(truePositive);
    return tp == 0 ? 0.0 : 2 * tp / (2 * tp + static_cast<double>(falsePositive + falseNegative));
  }
};

// Every test that needs the corpus asks for it with the same arguments, and skips itself when the
// result is empty.
std::vector<CorpusBook> Corpus() { return MakeBookCorpus(HeldOutFortuneTexts(), 20261224, 140); }

TEST(ParagraphDetection, FindsTheCorpusParagraphsAndNeverDoesWorseThanTheFileOnUnwrappedBooks) {
  const std::vector<CorpusBook> books = Corpus();
  if (books.empty()) {
    GTEST_SKIP() << "the Debian package fortunes-ru is not installed";
  }
  Counts detected;
  Counts asInFile;
  for (const CorpusBook& book : books) {
    const TextLayout layout = LayOutText(book.text, TextCodePage::Dos866);
    const TextLayout plain = AsInFileLayout(book.text);
    // The tallies of this book alone, for the comparison and the printout below; the totals over
    // all books are kept in detected and asInFile.
    Counts one;
    one.add(ShownLineStarts(layout), book.breakLines);
    Counts onePlain;
    onePlain.add(ShownLineStarts(plain), book.breakLines);
    detected.add(ShownLineStarts(layout), book.breakLines);
    asInFile.add(ShownLineStarts(plain), book.breakLines);
    EXPECT_EQ(layout.marking() == ParagraphMarking::HardWrapped, book.hardWrapped) << book.name;
    // Only in a book that is not hard-wrapped are the file's own lines a fair floor: there
    // detection may gain boundaries but must not lose any of the score.
    if (!book.hardWrapped) {
      EXPECT_GE(one.f1(), onePlain.f1()) << book.name;
    }
    // Only a printout to find the weak books by; the limit that fails the test is the one on the
    // total, after the loop.
    if (one.f1() < 0.97) {
      std::cout << book.name << ": F1 " << one.f1() << " (" << one.falsePositive << " false, " << one.falseNegative
                << " missed)\n";
    }
    EXPECT_EQ(LayoutRoundTripFault(layout), "") << book.name;
  }
  std::cout << books.size() << " books: F1 " << detected.f1() << " on paragraph boundaries, as in the file "
            << asInFile.f1() << "\n";
  EXPECT_GE(detected.f1(), 0.98);
}

// Lays out a UTF-8 literal as a code page 866 text. Offsets and shown text are therefore in 866, a
// byte a character, and have to go through ToUtf8 before they are compared with literals.
TextLayout Lay(const std::string& utf8) {
  static std::vector<std::string> keep;  // the layouts view their texts
  keep.push_back(FromUtf8(utf8, TextCodePage::Dos866));
  return LayOutText(keep.back(), TextCodePage::Dos866);
}

// A text wrapped at 40 whose lines are full enough to be taken for wrapped ones.
std::string Wrapped(const std::string& middle) {
  // The middle becomes the third line onwards of the first paragraph, so it must bring its own
  // line ends; an empty one leaves a text that is wrapped all the same. The blank line keeps the
  // second paragraph a block of its own.
  return "Первая строка этого абзаца идёт до края\n"
         "и дальше, и вот здесь она кончается, но\n" +
         middle +
         "ещё одна строка, чтобы абзац был длинным\n"
         "и довольно долгим, как в старой книге.\n"
         "\n"
         "Второй абзац начинается после пустой\n"
         "строки и занимает здесь ещё две полные\n"
         "строки текста.\n";
}

TEST(ParagraphDetection, AHyphenAtALineEndIsDroppedInABrokenWordAndKeptInACompound) {
  struct Case {
    const char* lines;
    const char* shown;  // in the first paragraph
  };
  // The shown text is what the join must produce: a kept hyphen is written in it, and no blank may
  // stand where the line ended.
  const Case cases[] = {
      {"слово, которое здесь перенесено: пере-\nнесено, как обычно и бывает в книгах\n", "пере" "несено"},
      {"на карте тогда был один лишь Северо-\nЗапад и больше ничего там и не было\n", "Северо-Запад"},
      {"а говорили тогда они только по-\nрусски и никак иначе тогда не могли\n", "по-русски"},
      {"он сказал, что придёт когда-\nнибудь и что ждать его тогда не надо\n", "когда-нибудь"},
      // A dash after a blank is no broken word: the line end shows as a blank.
      {"было это в давние годы, и как раз вот -\nто время, когда ещё ничего не знали\n", "вот - то время"},
  };
  for (const Case& c : cases) {
    const TextLayout layout = Lay(Wrapped(c.lines));
    // Checked before the joins, so that a text not taken for wrapped is told apart from a wrong
    // join.
    ASSERT_EQ(layout.marking(), ParagraphMarking::HardWrapped) << c.lines;
    ASSERT_FALSE(layout.blocks().empty());
    // Block 0 is the first paragraph, the one that holds the case's lines.
    const std::string shown = ToUtf8(layout.shownText(0), TextCodePage::Dos866);
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    EXPECT_EQ(LayoutRoundTripFault(layout), "");
  }
}

TEST(ParagraphDetection, AHyphenFollowedByAStrayByteIsNoLineEndHyphen) {
  // In UTF-8 a lone continuation byte after the hyphen belongs to no character, but it is still
  // the line's last byte: the join must show it, not drop or keep a hyphen before it.
  const std::string text = Wrapped("а говорили тогда они только по-\xBF\nрусски и никак иначе тогда не могли\n");
  // Laid out directly in UTF-8: Lay would convert the text to 866, where a byte is a whole
  // character and no continuation byte can stand alone.
  const TextLayout layout = LayOutText(text, TextCodePage::Utf8);
  EXPECT_EQ(LayoutRoundTripFault(layout), "");
  const std::string shown(layout.shownText(0));
  // The hyphen and the stray byte must both be there, side by side, as in the file.
  EXPECT_NE(shown.find("по-\xBF"), std::string::npos) << shown;
}

// The characters of a UTF-8 text.
std::size_t Columns(const std::string& utf8) {
  // Counts the bytes that are not continuation bytes (10xxxxxx), so each character counts once, by
  // its first byte: "шёл" is 6 bytes and 3 columns.
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Words of a long sentence, for paragraphs of any length.
std::vector<std::string> SentenceWords(std::size_t count) {
  // No word here is longer than 8 characters, so every line limit used in the tests holds several
  // of them.
  static const char* const kWords[] = {"он", "шёл", "по", "длинной", "улице", "старого", "города", "и", "думал",
                                       "о", "том,", "что", "завтра", "опять", "придётся", "вставать", "затемно,",
                                       "когда", "все", "ещё", "спят", "в", "своих", "тёплых", "домах"};
  // One sentence whatever the count: a single capital at the start and a single full stop at the
  // end. A count of 3 gives "Вечером шёл по."; a count of 0 still gives one word, so back() below
  // has something to refer to.
  std::vector<std::string> words{"Вечером"};
  for (std::size_t i = 1; i < count; ++i) {
    // Starts at index 1 and wraps round the list, so the sentence repeats its words once it is
    // longer than the list.
    words.push_back(kWords[i % std::size(kWords)]);
  }
  words.back() += ".";
  return words;
}

// The last line gets its line end too, so one more "\n" after the result makes a blank line and
// ends the paragraph.
std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line + "\n";
  }
  return out;
}

// The span count stands for the number of lines, which holds for texts whose every line makes one
// span. A line lost, split or given to a neighbouring block changes the pair.
std::vector<std::pair<BlockKind, std::size_t>> KindsAndLines(const TextLayout& layout) {
  std::vector<std::pair<BlockKind, std::size_t>> kinds;
  for (const TextBlock& block : layout.blocks()) {
    kinds.emplace_back(block.kind, block.spanCount);
  }
  return kinds;
}

TEST(ParagraphDetection, LinesBrokenByEyeWithoutACommonRightEdgeJoinIntoParagraphs) {
  // Each line broken short of its own limit: many lines would have taken the next word within
  // the widest of them, and still the paragraph goes on.
  const std::vector<std::size_t> widths = {62, 78, 60, 71, 66, 77, 64, 74, 61, 69};
  // The limits run from 60 to 78, so a line kept to 60 leaves at least 18 columns under the widest
  // limit, and the next word, 9 characters at most with its full stop, would have fitted there.
  const std::vector<std::string> first = WrapWords(SentenceWords(70), widths, 0);
  // The same limits in reverse order, so the two paragraphs do not share one pattern of line
  // lengths.
  const std::vector<std::string> second = WrapWords(SentenceWords(55), {widths.rbegin(), widths.rend()}, 0);
  const std::string stanza =
      "Мороз и солнце; день чудесный!\n"
      "Ещё ты дремлешь, друг прелестный -\n"
      "Пора, красавица, проснись:\n"
      "Открой сомкнуты негой взоры.\n";
  // The stanza stands between joined paragraphs: its four short lines must stay verse, and the
  // paragraph after it must be joined again.
  const TextLayout layout = Lay(Lines(first) + "\n" + Lines(second) + "\n" + stanza + "\n" + Lines(first));
  ASSERT_EQ(layout.marking(), ParagraphMarking::HardWrapped);
  using K = BlockKind;
  const std::vector<std::pair<BlockKind, std::size_t>> expected = {
      {K::Paragraph, first.size()}, {K::Paragraph, second.size()}, {K::Verse, 4}, {K::Paragraph, first.size()}};
  // Each paragraph must come out as one block of all its lines; a paragraph cut at a short line
  // would give an extra pair.
  EXPECT_EQ(KindsAndLines(layout), expected);
  EXPECT_EQ(LayoutRoundTripFault(layout), "");
}

TEST(ParagraphDetection, JustifiedLinesAreNoTableThoughTheirBlanksRunWide) {
  std::string book;
  for (int paragraph = 0; paragraph < 3; ++paragraph) {
    // Paragraphs of 60, 65 and 70 words, so that their lines and last lines differ.
    book += Lines(WrapWords(SentenceWords(60 + 5 * static_cast<std::size_t>(paragraph)), 44, 3, true)) + "\n";
  }
  // A real table after the justified prose, so that a rule loose enough to spare the prose must
  // still recognize columns. Its closing blank line parts it from the rows below, which are
  // expected as a second table.
  book += "Город        Жители     Год\n"
          "Москва       12000      1990\n"
          "Тула         500        1991\n\n";
  // Rows right-aligned to one column are a table still, however many.
  for (const char* row : {"Итого за январь", "Итого за февраль", "Итого за март", "Итого за апрель", "Итого за май",
                          "Итого за июнь", "Итого за июль", "Итого за август", "Итого за сентябрь"}) {
    const std::string name = row;
    // Padded by characters, not bytes: "Итого за январь" has 15 columns and gets 15 blanks, while
    // its 28 bytes would leave only 2. A name must not exceed 30 columns, since the unsigned
    // subtraction would wrap round.
    book += name + std::string(30 - Columns(name), ' ') + "1234\n";
  }
  const TextLayout layout = Lay(book);
  ASSERT_EQ(layout.marking(), ParagraphMarking::HardWrapped);
  std::vector<BlockKind> kinds;
  for (const TextBlock& block : layout.blocks()) {
    kinds.push_back(block.kind);
  }
  using K = BlockKind;
  // Three paragraphs and two tables, with no block for the blank lines between them.
  EXPECT_EQ(kinds, (std::vector<BlockKind>{K::Paragraph, K::Paragraph, K::Paragraph, K::Table, K::Table}));
  EXPECT_EQ(LayoutRoundTripFault(layout), "");
}

// Lines wrapped well short of the edge and stretched to it: nearly every line holds runs of
// blanks, as a table's rows do, and still they are wrapped lines.
TEST(ParagraphDetection, LinesStretchedFarToOneEdgeAreParagraphsNotRows) {
  constexpr std::size_t kWrapped = 34;
  constexpr std::size_t kEdge = 60;
  std::string book;
  std::size_t lines = 0;
  for (std::size_t paragraph = 0; paragraph < 6; ++paragraph) {
    // Wrapped at 34 first and stretched to 60 afterwards, so about half of a full line may be
    // blanks.
    const std::vector<std::string> wrapped = WrapWords(SentenceWords(50 + 7 * paragraph), kWrapped, 0);
    for (std::size_t l = 0; l < wrapped.size(); ++l, ++lines) {
      std::vector<std::string> words;
      std::size_t columns = 0;
      // Cuts the line at its blanks. After the last word find gives npos, which min turns into the
      // line's length; next + 1 then lies past the end and stops the loop.
      for (std::size_t at = 0, next = 0; at < wrapped[l].size(); at = next + 1) {
        next = std::min(wrapped[l].find(' ', at), wrapped[l].size());
        words.push_back(wrapped[l].substr(at, next - at));
        columns += Columns(words.back());
      }
      // The first line of every other paragraph is indented by four, so the text mixes indented
      // and flush paragraphs.
      std::string line = std::string(paragraph % 2 == 0 && l == 0 ? 4 : 0, ' ');
      const std::size_t gaps = words.size() - 1;
      // What is left to fill up to the edge. The line holds only its indent here, all ASCII, so
      // its size is its width; the words are measured in columns.
      const std::size_t blanks = kEdge - line.size() - columns;
      for (std::size_t w = 0; w < words.size(); ++w) {
        line += words[w];
        // The remainder goes to the first gaps, one blank each: 25 columns of words with 3 gaps
        // leave 35 blanks, shared out as 12, 12 and 11. Testing w < gaps first also keeps a line
        // of one word from dividing by zero.
        if (w < gaps && l + 1 < wrapped.size()) {
          line += std::string(blanks / gaps + (w < blanks % gaps ? 1 : 0), ' ');
        } else if (w < gaps) {
          line += ' ';  // a paragraph's last line is not stretched
        }
      }
      book += line + "\n";
    }
    book += "\n";
  }
  const TextLayout layout = Lay(book);
  ASSERT_EQ(layout.marking(), ParagraphMarking::HardWrapped);
  // A stretched line taken for a table row would split its paragraph and raise this number.
  EXPECT_EQ(layout.blocks().size(), 6u) << "a block per paragraph, of all " << lines << " lines";
  for (const TextBlock& block : layout.blocks()) {
    EXPECT_EQ(block.kind, BlockKind::Paragraph);
    EXPECT_GT(block.spanCount, 3u);
  }
  EXPECT_EQ(LayoutRoundTripFault(layout), "");
}

// The fortunes as the demo library writes them: each one's lines, tabs made blanks, a blank line
// after it, in code page 866 with DOS line ends.
std::string DemoBookText(const std::vector<std::string>& sources) {
  std::string utf8;
  for (const std::string& source : sources) {
    std::size_t start = 0;
    // Whether a line was written since the last "%" or the start of this source.
    bool inFortune = false;
    while (start < source.size()) {
      std::size_t end = source.find('\n', start);
      // A last line without a line end runs to the end of the source; start then passes the size
      // and ends the loop.
      end = end == std::string::npos ? source.size() : end;
      std::string line = source.substr(start, end - start);
      start = end + 1;
      // Trimmed before the test for "%", so that a separator with a CR or blanks after it is still
      // recognized, and no CR doubles the one added below.
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) {
        line.pop_back();
      }
      if (line == "%") {
        // The blank line is written only after a fortune that had lines, so two separators in a
        // row, or one at the very start, add nothing.
        utf8 += inFortune ? "\r\n" : "";
        inFortune = false;
        continue;
      }
      std::string expanded;
      for (const char c : line) {
        // A tab fills up to the next multiple of eight, counted in the bytes written so far: one
        // that opens a line gives 8 blanks, one after three blanks gives 5.
        expanded += c == '\t' ? std::string(8 - expanded.size() % 8, ' ') : std::string(1, c);
      }
      utf8 += expanded + "\r\n";
      inFortune = true;
    }
  }
  // Converted only at the end: the bytes looked for above are ASCII, which never occur inside a
  // longer UTF-8 sequence.
  return FromUtf8(utf8, TextCodePage::Dos866);
}

TEST(ParagraphDetection, TheDemoLibrarysSayingsReadAsParagraphsWithTheirSignaturesOnLinesOfTheirOwn) {
  const std::vector<std::string> sources = HeldOutFortuneTexts();
  if (sources.empty()) {
    GTEST_SKIP() << "the Debian package fortunes-ru is not installed";
  }
  const std::string text = DemoBookText(sources);
  const TextLayout layout = LayOutText(text, TextCodePage::Dos866);
  ASSERT_EQ(layout.marking(), ParagraphMarking::HardWrapped);
  EXPECT_EQ(LayoutRoundTripFault(layout), "");
  // A line that the next goes on in mid-sentence (it starts with a small letter, not indented)
  // shows joined to it; a signature ("-- " on an indented line) starts a line of its own.
  std::size_t goesOn = 0;
  std::size_t joined = 0;
  std::size_t signatures = 0;
  std::size_t signaturesAlone = 0;
  std::size_t start = 0;
  // Where the line before starts, or npos when there is none or it was blank.
  std::size_t previous = std::string::npos;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    const std::string_view line(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
    // An empty line is read as a blank, so front() is never called on it and it does not count as
    // starting with a small letter.
    const auto first = static_cast<unsigned char>(line.empty() ? ' ' : line.front());
    const bool small = (first >= 0xA0 && first <= 0xAF) || (first >= 0xE0 && first <= 0xEF);  // а-п, р-я in 866
    if (small && previous != std::string::npos) {
      ++goesOn;
      // Joined means that both lines' first bytes are shown in the same block.
      joined += layout.locate(start).block == layout.locate(previous).block;
    }
    const std::size_t dash = line.find("-- ");
    // The dash must be the line's first character that is not a blank, at least eight columns in.
    // The test for npos is needed, because npos also passes dash >= 8.
    if (dash >= 8 && dash != std::string::npos && line.find_first_not_of(' ') == dash) {
      ++signatures;
      // Kept lines show their indent.
      const ShownPosition at = layout.locate(start + dash);
      const std::string shown = layout.shownText(at.block);
      // Steps back over the indent to what is shown before the signature. At offset 0 the
      // subtraction wraps to npos and the search covers the whole text, but the next line accepts
      // offset 0 before it looks at the result.
      const std::size_t before = shown.find_last_not_of(' ', at.offset - 1);
      signaturesAlone += at.offset == 0 || before == std::string::npos || shown[before] == '\n';
    }
    // A blank line clears it, so a small letter that opens a new paragraph is not counted as a
    // line going on.
    previous = line.empty() ? std::string::npos : start;
    start = end == std::string::npos ? text.size() : end + 2;
  }
  // The share below means little over a handful of lines, so a minimum is asked for first; the
  // signatures get the same.
  EXPECT_GT(goesOn, 1000u);
  EXPECT_GE(static_cast<double>(joined), 0.98 * static_cast<double>(goesOn)) << joined << " of " << goesOn;
  EXPECT_GT(signatures, 1000u);
  // No allowance here, unlike the 2 percent for joined lines: every signature must stand on its
  // own line.
  EXPECT_EQ(signaturesAlone, signatures);
}

TEST(ParagraphDetection, HeadingsOfTheUsualKindsAreCandidatesForTheContents) {
  const std::string line = "Строка длинного текста, который занимает всю ширину строки до края,\n";
  std::string book = "                           ГЛАВА ПЕРВАЯ\n\n";
  for (int i = 0; i < 5; ++i) {
    book += line;
  }
  // Headings of other forms, each between blank lines: a Roman numeral alone, a chapter word with
  // number and title, and a title in capitals.
  book += "конец.\n\nIV\n\n" + line + line + "последняя.\n\nГлава 2. Дорога\n\n" + line + "конец.\n\nЗИМНИЙ ВЕЧЕР\n\n" +
          line + line + "и ещё.\n";
  // Neither a sentence that starts with a chapter's word nor a centred signature heads a chapter.
  book += "\nКнига - это зеркало, в которое смотрится читатель.\n"
          "                     -- Георг Кристоф Лихтенберг\n\n" +
          line + "конец.\n\nЧасть первая\n\n" + line + "конец.\n";
  const TextLayout layout = Lay(book);
  ASSERT_EQ(layout.marking(), ParagraphMarking::HardWrapped);
  std::vector<std::string> found;
  for (const HeadingCandidate& h : layout.headings()) {
    // A heading's begin and end are offsets into the laid-out text, which is in 866, hence the
    // conversion.
    found.push_back(ToUtf8(layout.text().substr(h.begin, h.end - h.begin), TextCodePage::Dos866));
  }
  // In file order, and without the indent: the centred first heading must come back as its words
  // alone.
  EXPECT_EQ(found, (std::vector<std::string>{"ГЛАВА ПЕРВАЯ", "IV", "Глава 2. Дорога", "ЗИМНИЙ ВЕЧЕР", "Часть первая"}));
}

TEST(ParagraphDetection, VerseTablesAndPseudoGraphicsKeepTheirLines) {
  const std::string line = "Строка длинного текста, который занимает всю ширину строки до края,\n";
  // Three full lines and a short last one, which is why each paragraph below is expected with 4
  // spans.
  const std::string prose = line + line + line + "конец абзаца.\n\n";
  // Prose stands before, between and after the three kept blocks, so a block that takes in a
  // neighbour's line, or loses one of its own, shows up in two counts.
  const std::string book = prose +
                           "      Мороз и солнце; день чудесный!\n"
                           "      Ещё ты дремлешь, друг прелестный -\n"
                           "      Пора, красавица, проснись:\n"
                           "      Открой сомкнуты негой взоры.\n\n" +
                           prose +
                           "╔══════════╦═════╗\n"
                           "║ Итого    ║  12 ║\n"
                           "╚══════════╩═════╝\n\n" +
                           prose +
                           "Город        Жители     Год\n"
                           "Москва       12000      1990\n"
                           "Тула         500        1991\n\n" +
                           prose;
  const TextLayout layout = Lay(book);
  ASSERT_EQ(layout.marking(), ParagraphMarking::HardWrapped);
  std::vector<std::pair<BlockKind, std::size_t>> kinds;
  for (const TextBlock& block : layout.blocks()) {
    kinds.emplace_back(block.kind, block.spanCount);
  }
  using K = BlockKind;
  const std::vector<std::pair<BlockKind, std::size_t>> expected = {
      {K::Paragraph, 4}, {K::Verse, 4}, {K::Paragraph, 4}, {K::PseudoGraphics, 3},
      {K::Paragraph, 4}, {K::Table, 3}, {K::Paragraph, 4}};
  EXPECT_EQ(kinds, expected);
  // Kept lines keep their indent.
  EXPECT_EQ(ToUtf8(layout.shownText(1), TextCodePage::Dos866).substr(0, 6), "      ");
  EXPECT_EQ(LayoutRoundTripFault(layout), "");
}

TEST(ParagraphDetection, ABookOfALinePerParagraphKeepsItsLines) {
  std::string book;
  for (int i = 0; i < 30; ++i) {
    // The lengths jump about between 40 and 339 letters (40, 77, 114 and so on, falling back after
    // 300), so the lines share no right edge, and with no blank lines or indents only the line
    // ends part the paragraphs.
    book += std::string(static_cast<std::size_t>(40 + (i * 37) % 300), i % 2 ? 'a' : 'b') + " конец.\r\n";
  }
  const TextLayout layout = Lay(book);
  EXPECT_EQ(layout.marking(), ParagraphMarking::LinePerParagraph);
  // One block for each of the 30 lines, so no two were joined.
  EXPECT_EQ(layout.blocks().size(), 30u);
  EXPECT_EQ(LayoutRoundTripFault(layout), "");
}

TEST(ParagraphDetection, LawsUnderCapitalNamesAreHeadingsButShoutedSayingsAreNot) {
  // Laws under their names, as a book of sayings sets them: the name, then its text indented by
  // one; the text one line a paragraph, or hard-wrapped.
  const struct {
    std::string text;
    ParagraphMarking marking;
  } cases[] = {
      {" Если неприятность может случиться, то она случается, и всегда в самый неподходящий для неё момент.\n",
       ParagraphMarking::LinePerParagraph},
      {" Если неприятность может случиться, то она случается, и всегда в самый\n"
       " неподходящий для неё момент, когда её меньше всего ждут и не готовы.\n",
       ParagraphMarking::HardWrapped},
  };
  for (const auto& c : cases) {
    const std::string& text = c.text;
    // Most names stand directly above their text with no blank line between; the last has one. The
    // same book is built from both texts, so the headings must not depend on how the marking came
    // out.
    const std::string book = "Народное творчество\nЗаконы Мерфи\n\nПЕРВЫЙ ЗАКОН ЧИЗХОЛМА\n" + text + "\nСЛЕДСТВИЕ\n" +
                             text + "\nЗАКОНЫ КУХНИ АЛИСЫ ХЭММОНД\n" + text + text + text +
                             // Shouted sayings and a signature under one are no headings.
                             "\nНЕ ВЛЕЗАЙ - УБЬЁТ!\n" + text + "\nВСЁ ТЕЧЁТ\n        -- Гераклит\n" + text +
                             "\nЗАКОН ОБРАТНОГО ДЕЙСТВИЯ\n\n" + text + text;
    const TextLayout layout = Lay(book);
    ASSERT_EQ(layout.marking(), c.marking) << text;
    std::vector<std::string> found;
    for (const HeadingCandidate& h : layout.headings()) {
      found.push_back(ToUtf8(layout.text().substr(h.begin, h.end - h.begin), TextCodePage::Dos866));
    }
    // The two opening lines, which are not in capitals, are not expected either, nor are the
    // shouted sentence with its exclamation mark and the saying that a signature follows.
    EXPECT_EQ(found, (std::vector<std::string>{"ПЕРВЫЙ ЗАКОН ЧИЗХОЛМА", "СЛЕДСТВИЕ", "ЗАКОНЫ КУХНИ АЛИСЫ ХЭММОНД",
                                               "ЗАКОН ОБРАТНОГО ДЕЙСТВИЯ"}))
        << text;
    EXPECT_EQ(LayoutRoundTripFault(layout), "");
  }
}

TEST(ParagraphDetection, ALayoutMadeInPiecesAtOnceIsTheOneMadeInOne) {
  const std::vector<CorpusBook> books = Corpus();
  if (books.empty()) {
    GTEST_SKIP() << "the Debian package fortunes-ru is not installed";
  }
  // Books with indents only, with blank lines only, of a line per paragraph, and of sayings, one
  // after another: the pieces are cut at blank lines, at indents, and anywhere between lines.
  for (const std::size_t kind : {std::size_t{0}, std::size_t{1}, kLinePerParagraphLayout, kSayingsLayout}) {
    // All books of one kind run together, to give a text long enough to be cut many times.
    std::string text;
    for (const CorpusBook& book : books) {
      text += book.layout == kind ? book.text : "";
    }
    // No text reaches a least piece of SIZE_MAX, so this one is made whole; at 1024 bytes the
    // other can be cut into many pieces.
    const TextLayout whole = LayOutText(text, TextCodePage::Dos866, SIZE_MAX);
    const TextLayout pieces = LayOutText(text, TextCodePage::Dos866, 1024);
    EXPECT_EQ(LayoutRoundTripFault(pieces), "");
    // Guards against two layouts that agree only because they hold next to nothing.
    EXPECT_GT(whole.blocks().size(), 100u);
    EXPECT_TRUE(SameLayout(whole, pieces)) << "layout " << kind;
  }
}

// A text read through a map of its bytes is laid out as the copy of it read so would be: here the
// map of the book view, which reads 1251 as 866 (what 866 lacks as '?', ASCII boxes as boxes),
// given texts that it changes throughout, the corpus in 866 and lines that end in a mapped byte.
TEST(ParagraphDetection, ATextReadThroughAByteMapIsLaidOutAsItsCopyReadSo) {
  const std::vector<CorpusBook> books = Corpus();
  if (books.empty()) {
    GTEST_SKIP() << "the Debian package fortunes-ru is not installed";
  }
  LayoutByteMap map{};
  for (int byte = 0; byte < 256; ++byte) {
    const char16_t c = ByteToUnicode(TextCodePage::Windows1251, static_cast<unsigned char>(byte));
    // ASCII stays as it is; an upper byte starts as '?' and keeps it unless the search below finds
    // its character in 866.
    int oem = byte < 0x80 ? byte : '?';
    // Looks for the same character in the upper half of 866: А is 0xC0 in 1251 and 0x80 in 866, so
    // entry 0xC0 becomes 0x80.
    for (int b = 0x80; b < 256 && byte >= 0x80; ++b) {
      oem = ByteToUnicode(TextCodePage::Dos866, static_cast<unsigned char>(b)) == c ? b : oem;
    }
    map[static_cast<std::size_t>(byte)] = static_cast<char>(oem);
  }
  for (const char lookAlike : {'+', '|', '#', '='}) {
    // Set after the loop, which would otherwise put the ASCII characters back. All four become
    // 866's crossing lines, so distinct bytes of the file can read as one.
    map[static_cast<unsigned char>(lookAlike)] = static_cast<char>(0xC5);
  }
  // Shouted lines that end in 1251's closing quote, which 866 lacks: read as '?', they end a
  // sentence and head nothing.
  std::string sayings;
  for (int k = 0; k < 200; ++k) {
    // Each round gives a blank line, a shouted line that ends in a mapped byte and an indented
    // line with look-alikes, so a step that reads the file's byte in place of the mapped one
    // changes the layout.
    sayings += "\r\n\xC7\xC0\xCA\xCE\xCD " + std::to_string(k) + " \xAB\xD2\xC5\xCA\xD1\xD2\xBB\r\n"
               "      \xEA\xEE\xF0\xEE\xF2\xEA\xE0\xFF \xF1\xF2\xF0\xEE\xEA\xE0 +---+ |\r\n";
  }
  std::vector<std::string> texts{sayings};
  for (const std::size_t kind : {std::size_t{0}, std::size_t{1}, kLinePerParagraphLayout, kSayingsLayout}) {
    texts.emplace_back();
    for (const CorpusBook& book : books) {
      texts.back() += book.layout == kind ? book.text : "";
    }
  }
  for (const std::string& text : texts) {
    // The copy has the map applied beforehand and is laid out without one; mapping it again would
    // change it a second time.
    std::string copy = text;
    for (char& c : copy) {
      c = map[static_cast<unsigned char>(c)];
    }
    // Both cut into pieces and whole, since the choice of cuts has to read through the map as
    // well.
    for (const std::size_t minPiece : {std::size_t{1024}, SIZE_MAX}) {
      const TextLayout read = LayOutText(text, TextCodePage::Dos866, &map, minPiece);
      EXPECT_TRUE(SameLayout(read, LayOutText(copy, TextCodePage::Dos866, minPiece)));
      EXPECT_GT(read.blocks().size(), 100u);
    }
  }
}

TEST(ParagraphDetection, AFilePositionShowsAtTheSamePlaceInEitherLayout) {
  const std::vector<CorpusBook> books = Corpus();
  if (books.empty()) {
    GTEST_SKIP() << "the Debian package fortunes-ru is not installed";
  }
  const CorpusBook& book = books.front();
  const TextLayout layout = LayOutText(book.text, TextCodePage::Dos866);
  const TextLayout plain = AsInFileLayout(book.text);
  // Every seventh byte keeps the test short and still falls at varying places within the lines.
  for (std::size_t offset = 0; offset < book.text.size(); offset += 7) {
    const char c = book.text[offset];
    // Blanks, line ends and hyphens may be dropped or shown as something else when lines join, so
    // their place need not lead back to the same byte. Every other character must.
    if (c == ' ' || c == '\r' || c == '\n' || c == '-') {
      continue;
    }
    EXPECT_EQ(layout.fileOffset(layout.locate(offset)), offset);
    EXPECT_EQ(plain.fileOffset(plain.locate(offset)), offset);
  }
}

TEST(ParagraphDetection, BadInputFallsBackOrStaysWhole) {
  std::string garbage;
  for (int i = 0; i < 4096; ++i) {
    // 251 is prime and does not divide 7919, so the values run through 0 to 250 in a scrambled
    // order before they repeat. NUL, CR and LF are among them, and every run gets the same bytes.
    garbage.push_back(static_cast<char>((i * 7919) % 251));
  }
  struct Case {
    const char* name;
    std::string text;
  };
  // Inputs with no words, no line ends, nothing but line ends, or nothing at all. Each must at
  // least give a layout that passes the round trip.
  const Case cases[] = {
      {"binary garbage", garbage},
      {"NUL bytes", std::string(10000, '\0')},
      {"one long line", std::string(1 << 20, 'x')},
      {"a million empty lines", std::string(1000000, '\n')},
      {"lines of 100,000 blanks", std::string(100000, ' ') + "\n" + std::string(100000, ' ') + "\nслово\n"},
      {"CR without LF", FromUtf8(Wrapped(""), TextCodePage::Dos866)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    if (std::string(c.name) == "CR without LF") {
      // Replaced after the conversion to 866, which leaves the ASCII line ends as they were. The
      // lines are the same, so the marking must be the one the text has with LF.
      std::replace(text.begin(), text.end(), '\n', '\r');
    }
    const TextLayout layout = LayOutText(text, TextCodePage::Dos866);
    EXPECT_EQ(LayoutRoundTripFault(layout), "") << c.name;
    // The marking is fixed only for the garbage, which falls back to the file's lines, and for the
    // CR text; the other cases leave it open.
    if (std::string(c.name) == "binary garbage") {
      EXPECT_EQ(layout.marking(), ParagraphMarking::AsInFile);
    }
    if (std::string(c.name) == "CR without LF") {
      EXPECT_EQ(layout.marking(), ParagraphMarking::HardWrapped);
    }
  }
}

}  // namespace
