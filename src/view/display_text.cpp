/*
 * Turns a book's bytes into the text that a view shows in paragraphs, and maps offsets between the
 * two. ParagraphDisplay translates the bytes for the layout, samples a large text to see whether a
 * full layout is worth it, lays it out in pieces, sums where each piece begins, then fills one
 * buffer in parallel. The result carries runs in shown and file order, which fileOffset and
 * shownOffset search by halves; with no buffer set, both return their argument. PreparedDisplay
 * does this work on another thread and hands it over once. Headings come from a finished display
 * or from a layout of their own.
 */
#include "view/display_text.h"

#include "reading/code_page.h"
#include "reading/in_parallel.h"
#include "reading/text_layout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The book's text read as code page 866 for the layout, which tells letters, capitals and box
// drawing by it. Texts of other pages draw boxes with ASCII look-alikes; those count as boxes too
// (but the hyphen, which prose is full of).
LayoutByteMap LayoutBytes(const CharacterTable& characters) {
  LayoutByteMap table{};
  std::vector<int> oemOf(0x10000, -1);
  // Counting down lets the lowest byte win where several stand for one character; -1 stays where
  // the page lacks it.
  for (int oem = 255; oem >= 0; --oem) {
    oemOf[ByteToUnicode(TextCodePage::Dos866, static_cast<unsigned char>(oem))] = oem;
  }
  for (int byte = 0; byte < 256; ++byte) {
    const int oem = byte < 0x80 ? byte : oemOf[characters[static_cast<std::size_t>(byte)]];
    table[static_cast<std::size_t>(byte)] = static_cast<char>(oem >= 0 ? oem : '?');
  }
  for (const char lookAlike : {'+', '|', '#', '='}) {
    table[static_cast<unsigned char>(lookAlike)] = static_cast<char>(0xC5);  // ┼
  }
  return table;
}

// Whether a large text may be hard-wrapped, as a few stretches of it show: most are not, and
// their lines show as they are, so the whole text need not be laid out to find that.
bool MayBeHardWrapped(std::string_view file, const LayoutByteMap& table) {
  constexpr std::size_t kStretch = 512 * 1024;
  // Below 4 MiB the full layout decides by itself.
  if (file.size() < 8 * kStretch) {
    return true;
  }
  for (std::size_t quarter = 0; quarter < 4; ++quarter) {
    std::size_t from = file.size() / 4 * quarter;
    // Later stretches begin after a line feed (or at the file's end), and a stretch ends after its
    // last one, so a line is cut only when the stretch holds no line feed. In an 8 MiB file they
    // begin near 0, 2, 4 and 6 MiB.
    if (from > 0) {
      const std::size_t lf = file.find('\n', from);
      from = lf == std::string_view::npos ? file.size() : lf + 1;
    }
    const std::size_t lf = file.rfind('\n', std::min(file.size() - 1, from + kStretch));
    const std::size_t to = lf == std::string_view::npos || lf < from ? std::min(file.size(), from + kStretch) : lf + 1;
    const TextLayout stretch = LayOutText(file.substr(from, to - from), TextCodePage::Dos866, &table);
    if (stretch.marking() == ParagraphMarking::HardWrapped) {
      return true;
    }
  }
  return false;
}

}  // namespace

DisplayText ParagraphDisplay(std::string_view file, const CharacterTable& characters) {
  DisplayText display;
  const LayoutByteMap table = LayoutBytes(characters);
  if (!MayBeHardWrapped(file, table)) {
    return display;
  }
  const TextLayoutPieces layout = LayOutTextInPieces(file, TextCodePage::Dos866, &table);
  // Lines that are paragraphs already show as they are: the view wraps them.
  if (layout.marking != ParagraphMarking::HardWrapped) {
    return display;
  }
  // Where each piece's blocks begin in the shown text (a line break after the block before,
  // the file's blank lines, its text), and its first span, heading and paragraph among all.
  const std::vector<TextLayout>& pieces = layout.pieces;
  const std::size_t count = pieces.size();
  struct Start {
    std::size_t shown = 0;
    std::size_t span = 0;
    std::size_t heading = 0;
    std::size_t paragraph = 0;
    std::size_t block = 0;
  };
  // Running sums; the extra last entry holds the totals. Blocks of 10 and 20 characters with one
  // blank line between them show at 0 to 10 and 12 to 32: two line breaks part them, and the total
  // is 32.
  std::vector<Start> starts(count + 1);
  for (std::size_t k = 0; k < count; ++k) {
    Start next = starts[k];
    for (const TextBlock& block : pieces[k].blocks()) {
      next.shown += (next.block++ > 0 ? 1 : 0) + block.blankLinesBefore + block.shownLength;
      next.heading += block.kind == BlockKind::Heading;
      next.paragraph += block.kind == BlockKind::Paragraph;
    }
    next.span += pieces[k].spans().size();
    starts[k + 1] = next;
  }
  const Start& all = starts[count];
  if (all.block == 0) {
    return display;
  }
  // Both arrays start uninitialised, so the tasks below must write each byte and run.
  const std::shared_ptr<char[]> shown = std::make_shared_for_overwrite<char[]>(all.shown);
  const std::shared_ptr<DisplayText::Run[]> runs = std::make_shared_for_overwrite<DisplayText::Run[]>(all.span);
  display.m_centred.resize(all.heading);
  display.m_paragraphs.resize(all.paragraph);
  // One char a piece, not vector<bool>, whose packed bits could not be written from several
  // threads at once.
  std::vector<char> fits(count, 1);
  // starts[k] gives each piece its own range of every array, so the tasks need no lock.
  InParallelShared(count, [&](std::size_t k) {
    const std::vector<TextSpan>& spans = pieces[k].spans();
    char* const out = shown.get();
    DisplayText::Run* const pieceRuns = runs.get() + starts[k].span;
    Start at = starts[k];
    for (const TextBlock& block : pieces[k].blocks()) {
      const std::size_t breaks = (at.block++ > 0 ? 1 : 0) + block.blankLinesBefore;
      std::memset(out + at.shown, '\n', breaks);
      std::size_t to = at.shown + breaks;
      const std::size_t blockStart = to;
      const std::size_t blockEnd = to + block.shownLength;
      const std::size_t end = block.firstSpan + block.spanCount;
      for (std::size_t s = block.firstSpan; s < end; ++s) {
        const TextSpan& span = spans[s];
        const std::size_t length = span.end - span.begin;
        const bool more = s + 1 < end;
        // The block's last span joins nothing; a join that is neither a space nor a line break
        // adds no byte, so the two parts of a word meet.
        const std::size_t joined =
            !more ? 0 : span.join == SpanJoin::Space ? 1 : span.join == SpanJoin::LineBreak ? span.lineBreaks : 0;
        // Checked before writing, since a block longer than its shownLength would run into the
        // next block or another thread's piece.
        if (to + length + joined > blockEnd) {
          fits[k] = 0;
          return;
        }
        pieceRuns[s] = {static_cast<std::uint32_t>(to), span.begin, static_cast<std::uint32_t>(length)};
        std::memcpy(out + to, file.data() + span.begin, length);
        to += length;
        std::memset(out + to, span.join == SpanJoin::Space ? ' ' : '\n', joined);
        to += joined;
      }
      // Fills what the spans left of the block's length, so that no byte stays uninitialised.
      std::memset(out + to, '\n', blockEnd - to);
      if (block.kind == BlockKind::Heading) {
        display.m_centred[at.heading++] = {static_cast<std::uint32_t>(blockStart),
                                           static_cast<std::uint32_t>(blockEnd)};
      } else if (block.kind == BlockKind::Paragraph) {
        display.m_paragraphs[at.paragraph++] = {static_cast<std::uint32_t>(blockStart),
                                                static_cast<std::uint32_t>(blockEnd)};
      }
      at.shown = blockEnd;
    }
  });
  if (std::find(fits.begin(), fits.end(), 0) != fits.end()) {
    // A fresh object, because display already holds heading and paragraph ranges.
    return DisplayText();  // a layout that does not add up: the file's lines
  }
  // Set only on success: a null m_text is what makes sameAsFile true for the earlier returns.
  display.m_text = shown;
  display.m_size = all.shown;
  display.m_runs = runs;
  display.m_runCount = all.span;
  return display;
}

PreparedDisplay::PreparedDisplay(std::shared_ptr<const std::string> text,
                                 std::shared_ptr<const CharacterTable> characters, std::size_t limit)
    : m_text(std::move(text)), m_characters(std::move(characters)), m_limit(limit) {
  if (m_text != nullptr && m_characters != nullptr) {
    // The task holds its own shared pointers, so the text and table outlive it whatever becomes of
    // this object.
    m_display = std::async(std::launch::async, [text = m_text, characters = m_characters, limit] {
      return ParagraphDisplay(std::string_view(*text).substr(0, limit), *characters);
    });
  }
}

std::optional<DisplayText> PreparedDisplay::take(const std::string* text, const CharacterTable* characters,
                                                 std::size_t limit) {
  std::optional<DisplayText> display;
  if (m_display.valid()) {
    // Waits for the thread even when the result then proves to be for another text.
    DisplayText made = m_display.get();
    // Compares addresses, not contents: an equal copy of the text does not match.
    if (text == m_text.get() && characters == m_characters.get() && limit == m_limit) {
      display = std::move(made);
    }
  }
  *this = PreparedDisplay();
  return display;
}

std::size_t DisplayText::fileOffset(std::size_t shown) const {
  if (sameAsFile()) {
    return shown;
  }
  const Run* const begin = m_runs.get();
  const Run* it = std::upper_bound(begin, begin + m_runCount, shown,
                                   [](std::size_t at, const Run& run) { return at < run.shown; });
  if (it == begin) {
    return m_runCount == 0 ? 0 : begin->file;
  }
  // The last run that starts at or before the place. With a run shown at 12, from file offset 20,
  // of length 5, shown 14 gives 22, and the blank at 17 gives 25, the run's end.
  --it;
  return it->file + std::min<std::size_t>(shown - it->shown, it->length);
}

std::size_t DisplayText::shownOffset(std::size_t file) const {
  if (sameAsFile()) {
    return file;
  }
  const Run* const begin = m_runs.get();
  const Run* const end = begin + m_runCount;
  const Run* it = std::upper_bound(begin, end, file, [](std::size_t at, const Run& run) { return at < run.file; });
  if (it == begin) {
    return 0;
  }
  const Run& run = *(it - 1);
  // With runs of file 0 to 10 shown at 0 and file 12 onwards shown at 11, file offset 3 gives 3,
  // while 10 and 11, the line end, both give 11.
  if (file - run.file < run.length) {
    return run.shown + (file - run.file);
  }
  // Not shown: the next paragraph or line begins where the file goes on.
  return it != end ? it->shown : m_size;
}

bool DisplayText::centred(std::size_t shown) const {
  auto it = std::upper_bound(m_centred.begin(), m_centred.end(), shown,
                             [](std::size_t at, const auto& range) { return at < range.first; });
  // Ranges exclude their end, so the line break after a heading is not centred.
  return it != m_centred.begin() && shown < (it - 1)->second;
}

std::vector<BookHeading> HeadingsOf(const DisplayText& display, std::string_view file) {
  std::vector<BookHeading> headings;
  headings.reserve(display.headings().size());
  // A heading is one line of the file shown as it is.
  for (const auto& [begin, end] : display.headings()) {
    // The file must be the text the display was made from, since the offsets index it directly.
    const std::size_t at = display.fileOffset(begin);
    headings.push_back({at, std::string(file.substr(at, end - begin))});
  }
  return headings;
}

std::vector<BookHeading> FindBookHeadings(std::string_view file, const CharacterTable& characters) {
  const LayoutByteMap table = LayoutBytes(characters);
  // Lays out the whole text without the sampling or the hard-wrap test, so texts that
  // ParagraphDisplay leaves as they are can still yield headings.
  const TextLayout layout = LayOutText(file, TextCodePage::Dos866, &table);
  std::vector<BookHeading> headings;
  headings.reserve(layout.headings().size());
  for (const HeadingCandidate& heading : layout.headings()) {
    headings.push_back({heading.begin, std::string(file.substr(heading.begin, heading.end - heading.begin))});
  }
  return headings;
}
