#pragma once

#include "retrieval/extracted_text.h"
#include "ui_base/command_target.h"
#include "ui_base/view_settings.h"
#include "view/advance_table.h"
#include "view/auto_scroll.h"
#include "view/background_layout.h"
#include "view/display_text.h"
#include "view/find_dialog.h"
#include "view/line_layout.h"
#include "view/page_layout.h"
#include "view/paragraph_widths.h"
#include "view/text_search.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>


// A book's text, read-only: wrapped at the window's width, scrolled by display lines, with a
// caret, a selection, copy and find. The text is shared with whoever extracted it, never copied.
// Character positions are offsets into the text; lines are display lines counted from 0.
//
// After a new text, width or font the view lays out and shows the page that holds the character
// at the top at once, and counts the lines of the whole text on other threads meanwhile; whatever
// asks for a line number waits for that count. A text of many lines that fit whole is counted at
// once.
class CContentsDialog;
class QTimer;

class CBookView : public QAbstractScrollArea, public CommandTarget {
  Q_OBJECT

 public:
  // The most characters a book holds, as the extraction cuts it.
  static constexpr int kTextLimit = static_cast<int>(kExtractedTextLimit);
  // How much of the text the view takes per piece while it streams in.
  static constexpr std::size_t kStreamPiece = 256 * 1024;
  // From this length on the lines of the whole text are counted on other threads, after the first
  // page is shown; but once they have been counted and at least this share of the text was in
  // lines that fit whole (which cost a fraction of wrapped ones), a new width or font counts them
  // before the first paint: that settles sooner than a page first and the rest after it.
  static constexpr std::size_t kBackgroundLayoutFrom = 512 * 1024;
  static constexpr double kWholeAtOnceShare = 0.3;
  // The blank margin at either side of the lines, in pixels.
  static constexpr int kMargin = 2;

  // Answers how many characters it hands over of the most the view asks for; 0 ends the stream.
  using PieceSource = std::function<std::size_t(std::size_t asked)>;

  explicit CBookView(QWidget* parent = nullptr);
  ~CBookView() override;

  // Replaces the whole content; the text is one byte a character, each standing for its character
  // in characters() (code page 1251 until setCharacters), and cut at kTextLimit characters.
  void setText(std::shared_ptr<const std::string> text);
  // The same, taking the text in pieces from the source as the view lays it out.
  void streamIn(std::shared_ptr<const std::string> text, const PieceSource& nextPiece);
  // The paragraph display of the next text, when it is that text with the characters then given:
  // made already, or under way (see CBookView::prepareParagraphs).
  void setPreparedDisplay(PreparedDisplay prepared) { m_prepared = std::move(prepared); }
  static PreparedDisplay prepareParagraphs(std::shared_ptr<const std::string> text,
                                           std::shared_ptr<const CharacterTable> characters) {
    return PreparedDisplay(std::move(text), std::move(characters), static_cast<std::size_t>(kTextLimit));
  }
  // What the bytes of the text stand for; a new table shows the text anew, keeping its top.
  void setCharacters(std::shared_ptr<const CharacterTable> characters);
  const CharacterTable& characters() const { return *m_characters; }
  // What the view shows: the file's text, or its paragraphs (see setBookLayout).
  std::string_view text() const { return m_shown; }
  // The text as it was given.
  std::string_view fileText() const;

  // Shows the text's paragraphs or the file's own lines, keeping the place in the file at the top.
  // A new view shows the file's lines; a text without paragraphs shows them either way.
  void setBookLayout(BookLayout layout);
  BookLayout bookLayout() const { return m_bookLayout; }
  // Justifies the lines of the paragraphs and breaks their words with hyphens (drawn only: the
  // text, its copy and its search stay as they are), keeping the character at the top at the top.
  // Only the paragraphs show so; the file's own lines never do.
  void setJustified(bool justified);
  bool justified() const { return m_justified; }
  // The line is stretched to the width; it ends in a word broken with a drawn hyphen.
  bool lineJustified(int line) const;
  bool lineHyphenated(int line) const;
  // A position in text() as an offset of the file's text, and back.
  int fileOffsetOf(int position) const;
  int positionOfFileOffset(int fileOffset) const;

  // Gives the whole text the font and colour and keeps the text that was at the top at the top.
  // The text is bold only at the weight Bold (700); every other weight shows regular.
  void ApplyViewFont(const QFont& font, const QColor& textColor);
  // The font the text is drawn in: kerning and shaping are off, so that a line's width is the sum
  // of its characters' advances.
  const QFont& textFont() const { return m_font; }
  // Fonts the reader may choose next (the next larger and smaller size): their advances, and for
  // a long text its paragraphs' widths, are measured ahead once the lines are painted, so that a
  // change to one of them lays out as a change of width does.
  void expectFonts(const QList<QFont>& fonts);
  const QColor& textColor() const { return m_textColor; }
  void setBackgroundColor(const QColor& color);
  const QColor& backgroundColor() const { return m_background; }

  // Makes the line the first visible one (as far as the end of the text allows), with the caret
  // at the start of the line that is then at the top.
  void ScrollToLine(int line);
  // The same for the line that holds a character (held to the text); needs no line numbers, so it
  // does not wait for the lines of the whole text.
  void scrollToChar(int position);
  // The first character of the first visible line; needs no line numbers either.
  int firstVisibleChar() const;
  // Selects a found range and brings it into view: the text stays where the range is seen whole;
  // otherwise the range's first line comes a third of the way down the window (higher when the
  // range needs the room), below the lines that lead to it. Needs no line numbers either.
  void showFound(int begin, int end);
  // The lines of the whole text are counted (else line numbers wait for them).
  bool lineTableComplete() const { return !m_wholeLayout.pending(); }
  // The widths of a long text's paragraphs in the current font are known, so that a new width
  // lays out at once those that fit. They are measured on other threads after a paint of the
  // whole layout, and kept for the last two fonts.
  bool paragraphWidthsKnown() const;
  // The same for a font expected next (see expectFonts), or the one in use.
  bool paragraphWidthsKnown(const QFont& font) const;
  // Scrolls by that many lines, stopping at the top and at the last page.
  void lineScroll(int lines);
  int firstVisibleLine() const;
  int lineCount() const;
  // The first character of a line; -1 for a line past the end, the caret's line for a negative one.
  int lineIndex(int line) const;
  int lineFromChar(int position) const;
  // Lines that fit whole in the window, at least 1.
  int linesPerPage() const;
  int lineHeight() const { return m_lineHeight; }

  // Positions are held to the text; the anchor stays, the caret moves.
  void setSelection(int anchor, int caret);
  void selectAll();
  int selectionStart() const;
  int selectionEnd() const;
  int caretPosition() const { return m_caret; }
  bool hasSelection() const { return m_anchor != m_caret; }
  QString selectedText() const;

  // Puts the selected text on the clipboard as Unicode.
  void copy();
  // Opens the modeless find dialog, or brings it forward.
  void find();
  // Repeats the last search, also one made in another view.
  void findNext();
  // Looks from the selection on (down) or back (up); selects and shows what it finds, or beeps
  // and leaves the selection as it was. The search becomes the last search.
  bool findText(const TextSearch& search);
  CFindDialog* findDialog() const { return m_findDialog; }

  // Lists the book's headings in a dialog that scrolls the book to the one chosen; a message
  // says when the book has none.
  void showContents();
  CContentsDialog* contentsDialog() const;

  // Scrolls the text up by itself, by pixels at every frame of the screen, until the end of the
  // text, another key than a speed key (Down or +, Up or -), or a click stops it.
  void startAutoScroll();
  void stopAutoScroll();
  bool autoScrolling() const { return m_autoScroll.running(); }
  int autoScrollSpeed() const { return m_autoScroll.speed(); }
  void setAutoScrollSpeed(int speed);
  // How far the first visible line has moved up out of the window, in pixels, while the text
  // scrolls by itself; 0 otherwise.
  int pixelOffset() const { return m_pixelOffset; }
  // The clock the scrolling steps by, in milliseconds; the frame it steps at, which a timer at
  // the screen's refresh rate calls. Tests give their own clock and play the frames.
  void setAutoScrollClock(std::function<std::int64_t()> clock);
  void autoScrollFrame();

  bool handlesCommand(CommandId command) const override;
  void onCommand(CommandId command) override;
  bool commandChecked(CommandId command) const override;

 signals:
  // The lines were laid out anew (a new text, width or font), or those of the whole text are
  // counted now: whatever shows the place by line numbers reads it again.
  void linesChanged();
  // A search found nothing; the system beeps too, where it has a bell.
  void searchFailed();
  // The selection or the caret moved.
  void selectionChanged();
  // The reader changed the speed of scrolling by itself.
  void autoScrollSpeedChanged(int speed);
  // The first visible line or the share of the text above it moved, or the lines of the whole
  // text are counted now: once for all the changes that one event made, after it.
  void placeChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // The lines of the whole text, waiting for them if they are still being counted.
  const LineLayout& layout() const;
  // Takes the lines of the whole text over once they are counted, waiting if need be.
  void finishLayout() const;
  // Lays out anew with topChar in the first visible line.
  void relayout(int topChar);
  int currentTopChar() const;
  std::int64_t wrapWidth() const;
  int textAreaWidth() const;
  int textAreaHeight() const;
  int linesShown() const;
  int lastFirstLine() const;
  void setFirstLine(int line);
  void syncScrollBar() const;
  // Until the lines of the whole text are counted: as many as the page's density foretells.
  double estimatedLineCount() const;
  // The scroll bar's value for the page's first character, and the character for a value: the
  // share of the text before it is the share of the lines.
  int estimatedLineOf(int position) const;
  int estimatedCharOf(int line) const;
  // Sends placeChanged once the event that changed the place is over.
  void notePlaceChange() const;

  int caretLine() const;
  int caretLineIn(const LineLayout& lines) const;
  void moveCaret(int position, bool extend, bool atLineEnd = false);
  void moveCaretToLine(int line, bool extend);
  void ensureLineVisible(int line);
  // Where the page starts that shows a found range as showFound does, without the whole layout.
  int topCharShowing(int begin, int last) const;
  int positionAt(const QPoint& point, bool* atLineEnd) const;
  int stepLeft(int position) const;
  int stepRight(int position) const;
  bool navigate(QKeyEvent* event);
  void runFind(const QString& what, bool matchCase, bool wholeWord, bool down);
  // Finds the characters as the search says, in this text's bytes; beeps when it cannot have them.
  void findCharacters(TextSearch search, std::u16string_view what);
  void paintLine(QPainter& painter, const LineLayout& lines, int line, int top) const;
  // Makes what the view shows from the file's text, in the chosen layout.
  void makeShownText();
  // The fill of the lines for the shown text, when they are justified.
  void makeFill();
  // The advances of a font (given as drawn): those measured ahead, or measured now.
  std::shared_ptr<const AdvanceTable> advancesOf(const QFont& drawn) const;
  // Measures the expected fonts' advances that are not there yet, and their paragraphs' widths.
  void measureAhead();
  // How far a centred line stands right of the margin, in table units.
  std::int64_t lineShift(const LineLayout& lines, int line) const;

  std::shared_ptr<const std::string> m_fileText;
  std::shared_ptr<const CharacterTable> m_characters;
  CharacterClasses m_classes;
  BookLayout m_bookLayout = BookLayout::AsInFile;
  DisplayText m_display;
  PreparedDisplay m_prepared;
  bool m_justified = false;
  // How the paragraphs fill their lines, when justified; shared with the threads that lay out.
  std::shared_ptr<const LineFill> m_fill;
  std::shared_ptr<const void> m_text;  // owns what is shown: the file's text or its paragraphs
  std::string_view m_shown;  // the text up to the limit
  QFont m_font;
  QColor m_textColor;
  // Shared with the threads that lay the text out; replaced, never changed.
  std::shared_ptr<const AdvanceTable> m_advances;
  // The widths of the shown text's paragraphs, in the current and the last font; the
  // measurement for the current font is asked for once per layout.
  mutable ParagraphWidthsCache m_paragraphWidths;
  bool m_widthsAsked = false;
  // The fonts expected next, as drawn, and the advances measured ahead for them.
  struct AheadFont {
    QFont font;
    std::shared_ptr<const AdvanceTable> advances;
  };
  std::vector<QFont> m_expectedFonts;
  std::vector<AheadFont> m_aheadFonts;
  bool m_aheadAsked = false;
  static constexpr int kMeasureAheadAfterMs = 300;
  std::uint64_t m_layouts = 0;  // laid out anew so often: what was asked for an earlier layout is dropped
  int m_lineHeight = 1;
  int m_ascent = 0;
  QColor m_background;

  // Rebuilt when the width or the font changes, keeping the character at the top at the top.
  // While the whole layout is being made, m_layout is empty and the window shows m_page.
  mutable LineLayout m_layout;
  mutable BackgroundLayout m_wholeLayout;
  mutable PageLayout m_page;
  std::int64_t m_layoutWidth = 0;
  mutable int m_topChar = 0;
  mutable int m_firstLine = 0;
  // While the lines are counted: how many there will be (fixed from the first page, so that the
  // bar keeps its range), and the value the bar was moved to, if it was.
  double m_estimatedLines = 0;
  mutable int m_barValue = -1;
  // The share of the text in lines that fit whole when its lines were last counted; -1 before.
  mutable double m_fittedShare = -1;
  mutable bool m_syncingScrollBar = false;
  mutable bool m_placeChangeNoted = false;

  int m_anchor = 0;
  int m_caret = 0;
  // A caret at the start of a wrapped line's successor shows at the end of the wrapped line.
  bool m_caretAtLineEnd = false;
  std::int64_t m_desiredX = -1;
  bool m_dragging = false;

  QPointer<CFindDialog> m_findDialog;
  QPointer<CContentsDialog> m_contents;

  // Scrolls by pixels, a line at a time into the lines above; false once the last page is reached.
  bool scrollPixels(int pixels);
  // A key while the text scrolls by itself: a speed key, or any other, which stops it.
  void autoScrollKey(QKeyEvent* event);
  AutoScroll m_autoScroll;
  QTimer* m_autoScrollTimer = nullptr;
  std::function<std::int64_t()> m_clock;
  int m_pixelOffset = 0;
};
