#include "view/book_view.h"

#include "reading/hyphenation.h"
#include "view/contents_dialog.h"
#include "view/find_dialog.h"
#include "view/paragraph_fill.h"
#include "view/parallel_line_layout.h"
#include "view/primary_selection.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

QFont DrawingFont(const QFont& font) {
  QFont drawn = font;
  // Bold or not, as the text's one format has it; a style name would override the weight.
  drawn.setStyleName(QString());
  drawn.setWeight(font.weight() == QFont::Bold ? QFont::Bold : QFont::Normal);
  drawn.setKerning(false);
  drawn.setStyleStrategy(QFont::PreferNoShaping);
  return drawn;
}

double FittedShare(const LineLayout& lines) {
  return static_cast<double>(lines.fittedChars()) / static_cast<double>(std::max<std::size_t>(1, lines.end()));
}

int Clamp(long long value, int low, int high) {
  return static_cast<int>(std::clamp<long long>(value, low, std::max(low, high)));
}

// The lines kept above a found range brought into view: a third of the window, fewer where the
// range needs the room.
int LinesAboveFound(int linesPerPage, int rangeLines) { return std::clamp(linesPerPage - rangeLines, 0, linesPerPage / 3); }

}  // namespace

CBookView::CBookView(QWidget* parent)
    : QAbstractScrollArea(parent),
      m_characters(SharedPageCharacters(TextCodePage::Windows1251)),
      m_classes(AnsiClasses()),
      m_font(DrawingFont(QFont())),
      m_advances(std::make_shared<const AdvanceTable>(m_font, *m_characters)) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAutoFillBackground(false);
  const ViewSettings defaults;
  m_background = defaults.viewBkColor;
  ApplyViewFont(defaults.viewFont, defaults.viewFontColor);
  new PrimarySelection(*this);
  m_clock = [started = std::make_shared<QElapsedTimer>()] {
    if (!started->isValid()) {
      started->start();
    }
    return static_cast<std::int64_t>(started->elapsed());
  };
  m_autoScrollTimer = new QTimer(this);
  m_autoScrollTimer->setTimerType(Qt::PreciseTimer);
  connect(m_autoScrollTimer, &QTimer::timeout, this, &CBookView::autoScrollFrame);
  // The bar stands for the first line and the lines there are.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CBookView::notePlaceChange);
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &CBookView::notePlaceChange);
}

CBookView::~CBookView() {
  // No worker may outlive the window it reports to.
  m_wholeLayout.cancel();
}

// ---- content -------------------------------------------------------------------------------

void CBookView::setText(std::shared_ptr<const std::string> text) {
  streamIn(std::move(text), [](std::size_t asked) { return asked; });
}

void CBookView::streamIn(std::shared_ptr<const std::string> text, const PieceSource& nextPiece) {
  stopAutoScroll();
  m_wholeLayout.cancel();
  m_layout = LineLayout();
  m_page = PageLayout();
  m_fileText = text ? std::move(text) : std::make_shared<const std::string>();
  const std::size_t available = m_fileText->size();
  m_text = m_fileText;
  m_display = DisplayText();
  m_shown = std::string_view();
  m_firstLine = 0;
  m_fittedShare = -1;
  setSelection(0, 0);
  // The source hands out the whole text; what lies past the limit is taken and dropped. Once all
  // is taken the source is asked once more, so that it can end the stream. The text is all there
  // already, so it is laid out once it is taken, on every core.
  std::size_t received = 0;
  for (;;) {
    const std::size_t given = std::min({nextPiece(kStreamPiece), kStreamPiece, available - received});
    if (given == 0) {
      break;
    }
    received += given;
  }
  makeShownText();
  relayout(0);
  commandStateChanged();  // Find and Find next need a text
}

void CBookView::setCharacters(std::shared_ptr<const CharacterTable> characters) {
  if (characters == nullptr || characters == m_characters) {
    return;
  }
  const int fileTop = fileOffsetOf(currentTopChar());
  m_characters = std::move(characters);
  m_classes = ClassesOf(*m_characters);
  m_wholeLayout.cancel();
  m_layout = LineLayout();
  m_page = PageLayout();
  m_aheadFonts.clear();  // measured in the other characters
  m_advances = std::make_shared<const AdvanceTable>(m_font, *m_characters);
  if (!m_fileText) {
    return;
  }
  makeShownText();
  relayout(positionOfFileOffset(fileTop));
  viewport()->update();
}

std::string_view CBookView::fileText() const {
  return m_fileText ? std::string_view(*m_fileText).substr(0, kTextLimit) : std::string_view();
}

void CBookView::makeShownText() {
  std::optional<DisplayText> prepared = m_prepared.take(m_fileText.get(), m_characters.get(), kTextLimit);
  if (m_bookLayout != BookLayout::Paragraphs || !m_fileText) {
    m_display = DisplayText();
  } else if (prepared) {
    m_display = std::move(*prepared);
  } else {
    m_display = ParagraphDisplay(fileText(), *m_characters);
  }
  m_text = m_display.sameAsFile() ? m_fileText : m_display.owner();
  m_shown = (m_display.sameAsFile() ? std::string_view(*m_fileText) : m_display.text()).substr(0, kTextLimit);
  m_paragraphWidths.clear();
  makeFill();
}

void CBookView::makeFill() {
  m_fill = m_justified && m_bookLayout == BookLayout::Paragraphs && m_fileText
               ? std::make_shared<const ParagraphFill>(m_display, *m_characters, Hyphenation::russian())
               : nullptr;
}

void CBookView::setJustified(bool justified) {
  if (justified == m_justified) {
    return;
  }
  const int topChar = currentTopChar();
  m_wholeLayout.cancel();
  m_layout = LineLayout();
  m_page = PageLayout();
  m_justified = justified;
  makeFill();
  relayout(topChar);
  commandStateChanged();
}

void CBookView::setBookLayout(BookLayout layout) {
  if (layout == m_bookLayout) {
    return;
  }
  stopAutoScroll();
  const int fileTop = fileOffsetOf(currentTopChar());
  m_wholeLayout.cancel();
  m_layout = LineLayout();
  m_page = PageLayout();
  m_bookLayout = layout;
  m_fittedShare = -1;
  if (!m_fileText) {
    return;
  }
  makeShownText();
  relayout(positionOfFileOffset(fileTop));
  const int start = firstVisibleChar();
  setSelection(start, start);
  commandStateChanged();
}

int CBookView::fileOffsetOf(int position) const {
  const std::size_t offset = m_display.fileOffset(static_cast<std::size_t>(std::max(0, position)));
  return static_cast<int>(std::min(offset, fileText().size()));
}

int CBookView::positionOfFileOffset(int fileOffset) const {
  const std::size_t position = m_display.shownOffset(static_cast<std::size_t>(std::max(0, fileOffset)));
  return static_cast<int>(std::min(position, m_shown.size()));
}

// ---- font and colours ----------------------------------------------------------------------

void CBookView::ApplyViewFont(const QFont& font, const QColor& textColor) {
  const int topChar = currentTopChar();
  // The lines refer to the advance table that is about to be replaced.
  m_wholeLayout.cancel();
  m_layout = LineLayout();
  m_page = PageLayout();
  const bool updatesWereEnabled = updatesEnabled();
  setUpdatesEnabled(false);
  m_font = DrawingFont(font);
  m_textColor = textColor;
  m_advances = advancesOf(m_font);
  const QFontMetricsF metrics(m_font);
  m_lineHeight = std::max(1, static_cast<int>(std::ceil(metrics.height())));
  m_ascent = static_cast<int>(std::ceil(metrics.ascent()));
  relayout(topChar);
  // As a scroll to the top line: the caret at its start.
  const int start = firstVisibleChar();
  setSelection(start, start);
  setUpdatesEnabled(updatesWereEnabled);
  viewport()->update();
}

std::shared_ptr<const AdvanceTable> CBookView::advancesOf(const QFont& drawn) const {
  for (const AheadFont& ahead : m_aheadFonts) {
    if (ahead.font == drawn) {
      return ahead.advances;
    }
  }
  return std::make_shared<const AdvanceTable>(drawn, *m_characters);
}

void CBookView::expectFonts(const QList<QFont>& fonts) {
  m_expectedFonts.clear();
  for (const QFont& font : fonts) {
    m_expectedFonts.push_back(DrawingFont(font));
  }
  // What was measured for a font still expected, or for the one in use, is kept.
  std::vector<AheadFont> kept{{m_font, m_advances}};
  for (AheadFont& ahead : m_aheadFonts) {
    if (ahead.font != m_font && std::find(m_expectedFonts.begin(), m_expectedFonts.end(), ahead.font) != m_expectedFonts.end()) {
      kept.push_back(std::move(ahead));
    }
  }
  m_aheadFonts = std::move(kept);
}

void CBookView::measureAhead() {
  std::vector<std::shared_ptr<const AdvanceTable>> tables;
  for (const QFont& font : m_expectedFonts) {
    const auto known = std::find_if(m_aheadFonts.begin(), m_aheadFonts.end(),
                                    [&font](const AheadFont& ahead) { return ahead.font == font; });
    if (known != m_aheadFonts.end()) {
      tables.push_back(known->advances);
    } else {
      tables.push_back(std::make_shared<const AdvanceTable>(font, *m_characters));
      m_aheadFonts.push_back({font, tables.back()});
    }
  }
  if (m_shown.size() >= kBackgroundLayoutFrom) {
    m_paragraphWidths.measureAhead(m_text, m_shown, std::move(tables));
  }
}

void CBookView::setBackgroundColor(const QColor& color) {
  m_background = color;
  viewport()->update();
}

// ---- layout and scrolling ------------------------------------------------------------------

int CBookView::textAreaWidth() const {
  // A window that was never shown has not placed its viewport yet: take the width it will get.
  if (testAttribute(Qt::WA_WState_Created) && isVisible()) {
    return viewport()->width();
  }
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
  return contentsRect().width() - scrollBar;
}

std::int64_t CBookView::wrapWidth() const {
  return std::max<std::int64_t>(1, textAreaWidth() - 2 * kMargin) * AdvanceTable::kUnitsPerPixel;
}

int CBookView::currentTopChar() const {
  // What the reader sees at the top: the page's first line starts before the character it was
  // laid out for, and a new layout keeps the line that holds that start, not the later character.
  return firstVisibleChar();
}

void CBookView::relayout(int topChar) {
  m_wholeLayout.cancel();
  m_layout = LineLayout();
  m_page = PageLayout();
  m_topChar = std::clamp(topChar, 0, static_cast<int>(m_shown.size()));
  m_layoutWidth = wrapWidth();
  m_barValue = -1;
  m_widthsAsked = false;
  m_aheadAsked = false;
  ++m_layouts;
  const std::shared_ptr<const ParagraphWidths> widths =
      m_shown.size() >= kBackgroundLayoutFrom ? m_paragraphWidths.find(m_shown, *m_advances) : nullptr;
  if (m_shown.size() < kBackgroundLayoutFrom || m_fittedShare >= kWholeAtOnceShare) {
    const int threads = m_fill ? LayoutThreadCount()
                               : LayoutThreadsWorthIt(widths.get(), m_shown.size(), m_layoutWidth, LayoutThreadCount());
    LayOutInParallel(m_layout, m_shown, *m_advances, m_layoutWidth, threads, nullptr, kMinLayoutPiece, m_fill.get(),
                     widths.get());
    m_fittedShare = FittedShare(m_layout);
    m_firstLine = std::min(m_layout.lineFromChar(m_topChar), lastFirstLine());
  } else {
    // The page first; the whole layout follows on other threads, which only tell this thread
    // that it is there: the view takes it over itself. They start once the page has been painted
    // and handed to the display (see paintEvent), so that they do not compete with it; whoever
    // asks for line numbers before makes the layout at once.
    m_page = LayOutPage(m_shown, *m_advances, m_layoutWidth, static_cast<std::size_t>(m_topChar), linesPerPage(),
                        linesShown(), m_fill.get());
    m_estimatedLines = estimatedLineCount();
    m_wholeLayout.prepare(m_text, m_shown, m_advances, m_layoutWidth, [this] {
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (m_wholeLayout.finished()) {
              finishLayout();
            }
          },
          Qt::QueuedConnection);
    }, m_fill, widths);
  }
  syncScrollBar();
  viewport()->update();
  emit linesChanged();
}

void CBookView::finishLayout() const {
  if (!m_wholeLayout.pending()) {
    return;
  }
  m_layout = m_wholeLayout.take();
  m_fittedShare = FittedShare(m_layout);
  m_page = PageLayout();
  m_barValue = -1;
  m_firstLine = std::min(m_layout.lineFromChar(m_topChar), lastFirstLine());
  // The exact range and value: the thumb moves only where they part from the estimate by a pixel.
  syncScrollBar();
  viewport()->update();
  // Only the view's own state changed, whoever asked for it.
  emit const_cast<CBookView*>(this)->linesChanged();
  notePlaceChange();  // the line numbers are there now
}

void CBookView::notePlaceChange() const {
  if (m_placeChangeNoted) {
    return;
  }
  m_placeChangeNoted = true;
  // The layout is finished by const readers too; the notice changes nothing that they read.
  auto* view = const_cast<CBookView*>(this);
  QMetaObject::invokeMethod(
      view,
      [view] {
        view->m_placeChangeNoted = false;
        emit view->placeChanged();
      },
      Qt::QueuedConnection);
}

const LineLayout& CBookView::layout() const {
  finishLayout();
  return m_layout;
}

int CBookView::textAreaHeight() const { return isVisible() ? viewport()->height() : contentsRect().height(); }

int CBookView::linesPerPage() const { return std::max(1, textAreaHeight() / m_lineHeight); }

// Lines that are seen at least in part.
int CBookView::linesShown() const { return textAreaHeight() / m_lineHeight + 1; }

int CBookView::lastFirstLine() const { return std::max(0, m_layout.lineCount() - linesPerPage()); }

double CBookView::estimatedLineCount() const {
  const LineLayout& page = m_page.lines;
  // The page's last line is whole only at the end of the text.
  const bool toTheEnd = page.end() == m_shown.size();
  const int lines = toTheEnd ? page.lineCount() : page.lineCount() - 1;
  const std::size_t span = (toTheEnd ? page.end() : static_cast<std::size_t>(page.lineStart(lines))) - page.begin();
  if (lines <= 0 || span == 0 || (toTheEnd && page.begin() == 0)) {
    return page.lineCount();
  }
  return std::max<double>(page.lineCount(), static_cast<double>(m_shown.size()) * lines / static_cast<double>(span));
}

int CBookView::estimatedLineOf(int position) const {
  const double share = static_cast<double>(position) / static_cast<double>(std::max<std::size_t>(1, m_shown.size()));
  return static_cast<int>(std::min(std::lround(share * m_estimatedLines), 1L << 30));
}

int CBookView::estimatedCharOf(int line) const {
  const double share = static_cast<double>(line) / std::max(1.0, m_estimatedLines);
  return Clamp(std::llround(share * static_cast<double>(m_shown.size())), 0, static_cast<int>(m_shown.size()));
}

void CBookView::syncScrollBar() const {
  int last = 0;
  int value = 0;
  if (m_wholeLayout.pending()) {
    // Until the lines are counted: the estimated lines, and the page where the share of the text
    // before its first character puts it among them, as the counted lines will within a pixel
    // of the bar for an even text.
    last = Clamp(std::llround(m_estimatedLines) - linesPerPage(), 0, 1 << 30);
    const LineLayout& page = m_page.lines;
    const int pageTopChar = page.lineStart(m_page.topLine);
    const bool lastPage = page.end() == m_shown.size() && m_page.topLine + linesPerPage() >= page.lineCount();
    // The ends are known exactly: the bar stands there as it will once the lines are counted.
    value = m_barValue >= 0    ? std::min(m_barValue, last)
            : pageTopChar == 0 ? 0
            : lastPage         ? last
                               : std::min(last, estimatedLineOf(pageTopChar));
  } else {
    last = lastFirstLine();
    value = m_firstLine;
  }
  QScrollBar* bar = verticalScrollBar();
  m_syncingScrollBar = true;
  bar->setRange(0, last);
  bar->setPageStep(linesPerPage());
  bar->setSingleStep(1);
  bar->setValue(value);
  m_syncingScrollBar = false;
}

void CBookView::setFirstLine(int line) {
  layout();
  const int first = Clamp(line, 0, lastFirstLine());
  if (first != m_firstLine) {
    m_firstLine = first;
    viewport()->update();
  }
  syncScrollBar();
}

void CBookView::lineScroll(int lines) {
  setFirstLine(static_cast<int>(std::clamp<long long>(static_cast<long long>(firstVisibleLine()) + lines,
                                                      0, lineCount())));
}

void CBookView::ScrollToLine(int line) {
  setFirstLine(static_cast<int>(std::clamp<long long>(line, 0, lineCount())));
  const int start = lineIndex(firstVisibleLine());
  setSelection(start, start);
}

void CBookView::scrollToChar(int position) {
  position = std::clamp(position, 0, static_cast<int>(m_shown.size()));
  if (m_wholeLayout.pending() && !m_wholeLayout.finished()) {
    m_topChar = position;
    m_page = LayOutPage(m_shown, *m_advances, m_layoutWidth, static_cast<std::size_t>(position), linesPerPage(),
                        linesShown(), m_fill.get());
    m_barValue = -1;
    syncScrollBar();
    viewport()->update();
  } else {
    setFirstLine(lineFromChar(position));
  }
  const int start = firstVisibleChar();
  setSelection(start, start);
}

void CBookView::showFound(int begin, int end) {
  const int size = static_cast<int>(m_shown.size());
  begin = std::clamp(begin, 0, size);
  end = std::clamp(end, begin, size);
  const int last = std::max(begin, end - 1);
  // A layout finished meanwhile is taken later, keeping the page's top as it does any other.
  if (m_wholeLayout.pending()) {
    const LineLayout& lines = m_page.lines;
    const int top = m_page.topLine;
    const bool seen = begin >= lines.lineStart(top) && static_cast<std::size_t>(last) < lines.end() &&
                      lines.lineFromChar(last) < top + linesPerPage();
    if (!seen) {
      m_topChar = topCharShowing(begin, last);
      m_page = LayOutPage(m_shown, *m_advances, m_layoutWidth, static_cast<std::size_t>(m_topChar), linesPerPage(),
                          linesShown(), m_fill.get());
      m_barValue = -1;
      syncScrollBar();
    }
  } else {
    const int first = firstVisibleLine();
    const int from = lineFromChar(begin);
    const int to = lineFromChar(last);
    if (from < first || to >= first + linesPerPage()) {
      setFirstLine(from - LinesAboveFound(linesPerPage(), to - from + 1));
    }
  }
  setSelection(begin, end);
  viewport()->update();
}

int CBookView::topCharShowing(int begin, int last) const {
  // Laid out from earlier paragraphs until enough lines lead to the range: each adds one line at
  // least, so a window's worth of them is all it takes.
  std::size_t from = ParagraphStartBefore(m_shown, static_cast<std::size_t>(begin));
  for (;;) {
    LineLayout lines;
    lines.reset(m_shown, *m_advances, m_layoutWidth, from, m_fill.get());
    lines.extend(static_cast<std::size_t>(last) + 1);
    // The last line laid out may still take a word from the text that follows.
    while (lines.end() < m_shown.size() && lines.lineFromChar(last) + 1 >= lines.lineCount()) {
      lines.extend(lines.end() + 256);
    }
    const int first = lines.lineFromChar(begin);
    const int above = LinesAboveFound(linesPerPage(), lines.lineFromChar(last) - first + 1);
    if (first >= above || from == 0) {
      return lines.lineStart(std::max(0, first - above));
    }
    from = ParagraphStartBefore(m_shown, from - 1);
  }
}

int CBookView::firstVisibleChar() const {
  if (m_wholeLayout.pending()) {
    return m_page.lines.lineStart(m_page.topLine);
  }
  return m_layout.lineStart(std::clamp(m_firstLine, 0, m_layout.lineCount() - 1));
}

bool CBookView::paragraphWidthsKnown() const { return m_paragraphWidths.find(m_shown, *m_advances) != nullptr; }

bool CBookView::paragraphWidthsKnown(const QFont& font) const {
  const QFont drawn = DrawingFont(font);
  if (drawn == m_font) {
    return paragraphWidthsKnown();
  }
  const auto ahead = std::find_if(m_aheadFonts.begin(), m_aheadFonts.end(),
                                  [&drawn](const AheadFont& known) { return known.font == drawn; });
  return ahead != m_aheadFonts.end() && m_paragraphWidths.measured(m_shown, *ahead->advances);
}

int CBookView::firstVisibleLine() const {
  layout();
  return m_firstLine;
}

int CBookView::lineCount() const { return layout().lineCount(); }

int CBookView::lineIndex(int line) const {
  const LineLayout& lines = layout();
  if (line < 0) {
    line = caretLine();
  }
  return line < lines.lineCount() ? lines.lineStart(line) : -1;
}

int CBookView::lineFromChar(int position) const { return layout().lineFromChar(position); }

bool CBookView::lineJustified(int line) const {
  const LineLayout& lines = layout();
  return line >= 0 && line < lines.lineCount() && lines.justified(line);
}

bool CBookView::lineHyphenated(int line) const {
  const LineLayout& lines = layout();
  return line >= 0 && line < lines.lineCount() && lines.hyphenated(line);
}

void CBookView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  stopAutoScroll();
  if (wrapWidth() != m_layoutWidth) {
    relayout(currentTopChar());
    return;
  }
  if (m_wholeLayout.pending()) {
    // Taller or lower: the page gains or loses lines.
    m_page = LayOutPage(m_shown, *m_advances, m_layoutWidth, static_cast<std::size_t>(m_topChar), linesPerPage(),
                        linesShown(), m_fill.get());
  } else {
    m_firstLine = std::min(m_firstLine, lastFirstLine());
  }
  syncScrollBar();
}

void CBookView::scrollContentsBy(int, int) {
  if (m_syncingScrollBar) {
    return;
  }
  stopAutoScroll();
  // The scroll bar or the wheel moved the text: an empty selection follows to the top line.
  const int value = verticalScrollBar()->value();
  if (m_wholeLayout.finished()) {
    finishLayout();
  }
  if (m_wholeLayout.pending()) {
    // Before the lines are counted the bar stays where it was put and the page shows the
    // character that the estimate gives its value, without waiting for the lines.
    // The bar's end is the text's end, as the lines will have it.
    const int last = verticalScrollBar()->maximum();
    m_topChar = value > 0 && value >= last ? static_cast<int>(m_shown.size()) : estimatedCharOf(value);
    m_page = LayOutPage(m_shown, *m_advances, m_layoutWidth, static_cast<std::size_t>(m_topChar), linesPerPage(),
                        linesShown(), m_fill.get());
    m_barValue = value;
  } else {
    m_firstLine = Clamp(value, 0, lastFirstLine());
  }
  if (!hasSelection()) {
    const int start = firstVisibleChar();
    setSelection(start, start);
  }
  viewport()->update();
}

// ---- selection and caret -------------------------------------------------------------------

void CBookView::setSelection(int anchor, int caret) {
  const bool hadSelection = hasSelection();
  const int length = static_cast<int>(text().size());
  const int oldAnchor = m_anchor;
  const int oldCaret = m_caret;
  m_anchor = std::clamp(anchor, 0, length);
  m_caret = std::clamp(caret, 0, length);
  m_caretAtLineEnd = false;
  m_desiredX = -1;
  viewport()->update();
  if (hasSelection() != hadSelection) {
    commandStateChanged();  // Copy
  }
  if (m_anchor != oldAnchor || m_caret != oldCaret) {
    emit selectionChanged();
  }
}

void CBookView::selectAll() { setSelection(0, static_cast<int>(text().size())); }

int CBookView::selectionStart() const { return std::min(m_anchor, m_caret); }

int CBookView::selectionEnd() const { return std::max(m_anchor, m_caret); }

QString CBookView::selectedText() const {
  return QString::fromStdU16String(DecodeFrom(text().substr(static_cast<std::size_t>(selectionStart()),
                                                            static_cast<std::size_t>(selectionEnd() - selectionStart())),
                                              *m_characters));
}

int CBookView::caretLine() const { return caretLineIn(layout()); }

int CBookView::caretLineIn(const LineLayout& lines) const {
  const int line = lines.lineFromChar(m_caret);
  if (m_caretAtLineEnd && line > 0 && lines.lineStart(line) == m_caret &&
      lines.lineContentEnd(line - 1) == m_caret) {
    return line - 1;
  }
  return line;
}

void CBookView::moveCaret(int position, bool extend, bool atLineEnd) {
  setSelection(extend ? m_anchor : position, position);
  m_caretAtLineEnd = atLineEnd;
  ensureLineVisible(caretLine());
}

void CBookView::moveCaretToLine(int line, bool extend) {
  const LineLayout& lines = layout();
  const int current = caretLine();
  const std::int64_t x = m_desiredX >= 0 ? m_desiredX : lines.xOf(current, m_caret) + lineShift(lines, current);
  const int target = std::clamp(line, 0, lines.lineCount() - 1);
  const int position = lines.positionAtX(target, x - lineShift(lines, target));
  const bool wrapped = target + 1 < lines.lineCount() && position == lines.lineEnd(target) &&
                       lines.lineContentEnd(target) == position;
  moveCaret(position, extend, wrapped);
  m_desiredX = x;
}

void CBookView::ensureLineVisible(int line) {
  const int first = firstVisibleLine();
  if (line < first) {
    setFirstLine(line);
  } else if (line >= first + linesPerPage()) {
    setFirstLine(line - linesPerPage() + 1);
  }
}

int CBookView::stepLeft(int position) const {
  if (position <= 0) {
    return 0;
  }
  const std::string_view all = text();
  const auto at = static_cast<std::size_t>(position);
  return position >= 2 && all[at - 1] == '\n' && all[at - 2] == '\r' ? position - 2 : position - 1;
}

int CBookView::stepRight(int position) const {
  const std::string_view all = text();
  const auto at = static_cast<std::size_t>(position);
  if (at >= all.size()) {
    return position;
  }
  return at + 1 < all.size() && all[at] == '\r' && all[at + 1] == '\n' ? position + 2 : position + 1;
}

int CBookView::positionAt(const QPoint& point, bool* atLineEnd) const {
  const LineLayout& lines = layout();
  const int line = std::clamp(firstVisibleLine() + (point.y() < 0 ? -1 : point.y() / m_lineHeight), 0,
                              lines.lineCount() - 1);
  const std::int64_t x = static_cast<std::int64_t>(point.x() - kMargin) * AdvanceTable::kUnitsPerPixel;
  const int position = lines.positionAtX(line, x - lineShift(lines, line));
  *atLineEnd = line + 1 < lines.lineCount() && position == lines.lineEnd(line);
  return position;
}

// ---- keys and mouse ------------------------------------------------------------------------

bool CBookView::navigate(QKeyEvent* event) {
  const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
  const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
  const LineLayout& lines = layout();
  const int length = static_cast<int>(text().size());
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const bool forward = event->key() == Qt::Key_Right;
      if (!extend && hasSelection()) {
        // Without Shift an arrow ends the selection at its side.
        moveCaret(forward ? selectionEnd() : selectionStart(), false);
      } else {
        moveCaret(forward ? stepRight(m_caret) : stepLeft(m_caret), extend);
      }
      return true;
    }
    case Qt::Key_Up:
      if (caretLine() > 0) {
        moveCaretToLine(caretLine() - 1, extend);
      }
      return true;
    case Qt::Key_Down:
      if (caretLine() + 1 < lines.lineCount()) {
        moveCaretToLine(caretLine() + 1, extend);
      }
      return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      const int page = event->key() == Qt::Key_PageDown ? linesPerPage() : -linesPerPage();
      const int target = Clamp(static_cast<long long>(caretLine()) + page, 0, lines.lineCount() - 1);
      setFirstLine(firstVisibleLine() + page);
      moveCaretToLine(target, extend);
      return true;
    }
    case Qt::Key_Home:
      moveCaret(control ? 0 : lines.lineStart(caretLine()), extend);
      return true;
    case Qt::Key_End:
      if (control) {
        moveCaret(length, extend);
      } else {
        const int line = caretLine();
        const int end = lines.lineContentEnd(line);
        moveCaret(end, extend, line + 1 < lines.lineCount() && end == lines.lineEnd(line));
      }
      return true;
    default:
      return false;
  }
}

void CBookView::keyPressEvent(QKeyEvent* event) {
  if (autoScrolling()) {
    autoScrollKey(event);
    return;
  }
  if (event == QKeySequence::Copy) {
    copy();
  } else if (event == QKeySequence::SelectAll) {
    selectAll();
  } else if (event->key() == Qt::Key_F3 && event->modifiers() == Qt::NoModifier) {
    // Only a search can be repeated: before the first one the key does nothing, as the
    // disabled Find next command does.
    if (handlesCommand(CommandId::FindNext)) {
      findNext();
    }
  } else if (navigate(event)) {
    // moved or selected
  } else if (!event->text().isEmpty() && (event->modifiers() & Qt::ControlModifier) == 0) {
    // Typing changes nothing in a read-only text.
  } else {
    event->ignore();
    return;
  }
  event->accept();
}

void CBookView::mousePressEvent(QMouseEvent* event) {
  if (autoScrolling()) {
    stopAutoScroll();  // the click only stops it
    event->accept();
    return;
  }
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  bool atLineEnd = false;
  const int position = positionAt(event->position().toPoint(), &atLineEnd);
  moveCaret(position, (event->modifiers() & Qt::ShiftModifier) != 0, atLineEnd);
  m_dragging = true;
}

void CBookView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging || (event->buttons() & Qt::LeftButton) == 0) {
    return;
  }
  const QPoint point = event->position().toPoint();
  // Dragging past the top or the bottom pulls the text along a line at a time.
  if (point.y() < 0) {
    lineScroll(-1);
  } else if (point.y() >= viewport()->height()) {
    lineScroll(1);
  }
  bool atLineEnd = false;
  const int position = positionAt(point, &atLineEnd);
  moveCaret(position, true, atLineEnd);
}

void CBookView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_dragging = false;
  }
}

void CBookView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    return;
  }
  bool atLineEnd = false;
  const int position = positionAt(event->position().toPoint(), &atLineEnd);
  const std::string_view all = text();
  const auto isWord = [&](int at) {
    return at >= 0 && at < static_cast<int>(all.size()) &&
           IsWordByte(static_cast<unsigned char>(all[static_cast<std::size_t>(at)]), m_classes);
  };
  int start = position;
  int end = position;
  if (isWord(position)) {
    while (isWord(start - 1)) {
      --start;
    }
    while (isWord(end)) {
      ++end;
    }
  } else if (isWord(position - 1)) {
    end = position;
    while (isWord(start - 1)) {
      --start;
    }
  }
  setSelection(start, end);
  m_dragging = false;
}

void CBookView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void CBookView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

// ---- commands ------------------------------------------------------------------------------

void CBookView::copy() {
  if (hasSelection()) {
    QGuiApplication::clipboard()->setText(ClipboardText(selectedText()));
  }
}

void CBookView::find() {
  if (!m_findDialog) {
    m_findDialog = new CFindDialog(this);
    connect(m_findDialog, &CFindDialog::findRequested, this, &CBookView::runFind);
  }
  // The dialog starts from the selection when it is a part of one line, else from the last search.
  const LastTextSearch& last = TheLastTextSearch();
  const QString selection = selectedText();
  const bool selectionFits = hasSelection() && !selection.contains(u'\r') && !selection.contains(u'\n');
  m_findDialog->setSearch(selectionFits ? selection : QString::fromStdU16String(last.what),
                          last.search.matchCase, last.search.wholeWord, last.valid ? last.search.down : true);
  m_findDialog->show();
  m_findDialog->raise();
  m_findDialog->activateWindow();
}

void CBookView::findNext() {
  const LastTextSearch& last = TheLastTextSearch();
  if (!last.valid) {
    find();
    return;
  }
  // Made in another view, perhaps of another code page: the same characters in this one's bytes.
  findCharacters(last.search, last.what);
}

void CBookView::runFind(const QString& what, bool matchCase, bool wholeWord, bool down) {
  TextSearch search;
  search.matchCase = matchCase;
  search.wholeWord = wholeWord;
  search.down = down;
  findCharacters(search, what.toStdU16String());
}

void CBookView::findCharacters(TextSearch search, std::u16string_view what) {
  const std::optional<std::string> bytes = EncodeIn(what, *m_characters, search.matchCase);
  if (!bytes) {
    // A character that the text's code page lacks cannot be in the text.
    QApplication::beep();
    emit searchFailed();
    return;
  }
  search.what = *bytes;
  findText(search);
}

bool CBookView::findText(const TextSearch& search) {
  TheLastTextSearch() = {search, true, DecodeFrom(search.what, *m_characters)};
  commandStateChanged();  // Find next
  // Down from the selection's end (a found text, or a hit of the full-text search over lines).
  const int from = search.down ? (hasSelection() ? selectionEnd() : m_caret) : selectionStart();
  const std::optional<TextMatch> match = FindInText(text(), search, from, m_classes);
  if (!match) {
    QApplication::beep();
    emit searchFailed();
    return false;
  }
  showFound(match->start, match->end);
  if (m_findDialog != nullptr && m_findDialog->isVisible()) {
    // The lines of the match, across the window: the dialog must not hide what it found.
    const int first = firstVisibleLine();
    const int top = std::max(0, (lineFromChar(match->start) - first) * m_lineHeight);
    const int bottom = std::min(viewport()->height(), (caretLine() - first + 1) * m_lineHeight);
    m_findDialog->keepClearOf(QRect(viewport()->mapToGlobal(QPoint(0, top)), QSize(viewport()->width(), bottom - top)));
  }
  return true;
}

bool CBookView::handlesCommand(CommandId command) const {
  switch (command) {
    case CommandId::Copy:
      return hasSelection();
    case CommandId::Find:
      return !text().empty();
    case CommandId::FindNext:
      return !text().empty() && TheLastTextSearch().valid;
    case CommandId::ParagraphLayout:
    case CommandId::AsInFileLayout:
      return true;
    case CommandId::Contents:
    case CommandId::AutoScroll:
      return !text().empty();
    default:
      return false;
  }
}

bool CBookView::commandChecked(CommandId command) const {
  switch (command) {
    case CommandId::ParagraphLayout:
      return m_bookLayout == BookLayout::Paragraphs;
    case CommandId::AsInFileLayout:
      return m_bookLayout == BookLayout::AsInFile;
    case CommandId::AutoScroll:
      return autoScrolling();
    default:
      return false;
  }
}

void CBookView::onCommand(CommandId command) {
  switch (command) {
    case CommandId::Copy:
      copy();
      break;
    case CommandId::Find:
      find();
      break;
    case CommandId::FindNext:
      findNext();
      break;
    case CommandId::ParagraphLayout:
      setBookLayout(BookLayout::Paragraphs);
      break;
    case CommandId::AsInFileLayout:
      setBookLayout(BookLayout::AsInFile);
      break;
    case CommandId::Contents:
      showContents();
      break;
    case CommandId::AutoScroll:
      if (autoScrolling()) {
        stopAutoScroll();
      } else {
        startAutoScroll();
      }
      break;
    default:
      break;
  }
}

// ---- contents and scrolling by itself --------------------------------------------------------

void CBookView::showContents() {
  // The paragraphs shown know their headings; the file's own lines are laid out for them.
  std::vector<BookHeading> headings = m_display.sameAsFile() ? FindBookHeadings(fileText(), *m_characters)
                                                             : HeadingsOf(m_display, fileText());
  if (headings.empty()) {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Содержание"),
                                QStringLiteral("В книге нет заголовков."), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return;
  }
  if (m_contents) {
    m_contents->close();
  }
  m_contents = new CContentsDialog(*this, std::move(headings));
  m_contents->setAttribute(Qt::WA_DeleteOnClose);
  m_contents->show();
  m_contents->activateWindow();
}

CContentsDialog* CBookView::contentsDialog() const { return m_contents; }

void CBookView::setAutoScrollSpeed(int speed) { m_autoScroll.setSpeed(speed); }

void CBookView::setAutoScrollClock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }

void CBookView::startAutoScroll() {
  if (autoScrolling() || m_shown.empty()) {
    return;
  }
  layout();  // the last page must be known to stop there
  m_pixelOffset = 0;
  m_autoScroll.start(m_clock());
  const QScreen* display = screen();
  const qreal hertz = display != nullptr && display->refreshRate() >= 20 ? display->refreshRate() : 60.0;
  m_autoScrollTimer->start(std::max(1, static_cast<int>(std::lround(1000.0 / hertz))));
  commandStateChanged();
}

void CBookView::stopAutoScroll() {
  if (!autoScrolling()) {
    return;
  }
  m_autoScroll.stop();
  m_autoScrollTimer->stop();
  // The line mostly out of the window goes, the one mostly in stays at the top.
  if (m_pixelOffset * 2 >= m_lineHeight) {
    m_firstLine = std::min(m_firstLine + 1, lastFirstLine());
  }
  m_pixelOffset = 0;
  syncScrollBar();
  viewport()->update();
  commandStateChanged();
}

void CBookView::autoScrollFrame() {
  const int pixels = m_autoScroll.advance(m_clock());
  if (pixels > 0 && !scrollPixels(pixels)) {
    stopAutoScroll();
  }
}

bool CBookView::scrollPixels(int pixels) {
  const int last = lastFirstLine();
  const long long offset = static_cast<long long>(m_pixelOffset) + pixels;
  const long long first = m_firstLine + offset / m_lineHeight;
  if (first >= last) {
    m_firstLine = last;
    m_pixelOffset = 0;
  } else {
    m_firstLine = static_cast<int>(first);
    m_pixelOffset = static_cast<int>(offset % m_lineHeight);
  }
  syncScrollBar();
  viewport()->update();
  return first < last;
}

void CBookView::autoScrollKey(QKeyEvent* event) {
  event->accept();
  bool changed = false;
  switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      changed = m_autoScroll.faster();
      break;
    case Qt::Key_Up:
    case Qt::Key_Minus:
      changed = m_autoScroll.slower();
      break;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
      return;  // a modifier alone is no key of its own yet
    default:
      stopAutoScroll();
      return;
  }
  if (changed) {
    emit autoScrollSpeedChanged(m_autoScroll.speed());
  }
}

// ---- painting ------------------------------------------------------------------------------

std::int64_t CBookView::lineShift(const LineLayout& lines, int line) const {
  if (m_display.sameAsFile() || !m_display.centred(static_cast<std::size_t>(lines.lineStart(line)))) {
    return 0;
  }
  const std::int64_t width = lines.xOf(line, lines.lineContentEnd(line));
  return std::max<std::int64_t>(0, (lines.wrapWidth() - width) / 2);
}

void CBookView::paintLine(QPainter& painter, const LineLayout& lines, int line, int top) const {
  const std::string_view all = text();
  const int start = lines.lineStart(line);
  const int end = lines.lineContentEnd(line);
  const int selectedFrom = std::clamp(selectionStart(), start, end);
  const int selectedTo = std::clamp(selectionEnd(), start, end);
  const QColor& textColor = m_textColor;
  const QPalette& colours = palette();
  const std::int64_t shift = lineShift(lines, line);
  const auto pixels = [shift](std::int64_t units) {
    return kMargin + static_cast<qreal>(units + shift) / AdvanceTable::kUnitsPerPixel;
  };
  std::vector<std::int64_t> xs;
  lines.positionsOf(line, xs);
  const auto xAt = [&](int position) { return xs[static_cast<std::size_t>(position - start)]; };
  // A justified line draws each word at its place.
  const bool spread = lines.justified(line);

  // A selection that runs on past the line's end shows its paragraph break as one blank.
  if (selectionEnd() > end && selectionStart() <= end && hasSelection() && end < lines.lineEnd(line)) {
    const qreal left = pixels(xAt(end));
    painter.fillRect(QRectF(left, top, m_advances->width(' ') / static_cast<qreal>(AdvanceTable::kUnitsPerPixel),
                            m_lineHeight),
                     colours.color(QPalette::Highlight));
  }

  QString run;
  int runStart = start;
  const auto flush = [&](int runEnd) {
    if (runEnd > runStart) {
      const bool selected = runStart >= selectedFrom && runEnd <= selectedTo && selectedFrom < selectedTo;
      const qreal left = pixels(xAt(runStart));
      if (selected) {
        painter.fillRect(QRectF(left, top, pixels(xAt(runEnd)) - left, m_lineHeight),
                         colours.color(QPalette::Highlight));
        painter.setPen(colours.color(QPalette::HighlightedText));
      } else {
        painter.setPen(textColor);
      }
      if (!run.isEmpty()) {
        painter.drawText(QPointF(left, top + m_ascent), run);
      }
    }
    run.clear();
    runStart = runEnd;
  };
  for (int i = start; i < end; ++i) {
    if (i == selectedFrom || i == selectedTo) {
      flush(i);
    }
    const auto byte = static_cast<unsigned char>(all[static_cast<std::size_t>(i)]);
    if (byte == '\t' || (spread && byte == ' ')) {
      flush(i);
      flush(i + 1);
      continue;
    }
    run.append(DisplayCharOf(byte, *m_characters));
  }
  flush(end);
  if (lines.hyphenated(line)) {
    // The hyphen of a broken word is drawn, never part of the text.
    painter.setPen(textColor);
    painter.drawText(QPointF(pixels(xAt(end)), top + m_ascent), QString(u'-'));
  }
}

void CBookView::paintEvent(QPaintEvent*) {
  if (m_wholeLayout.finished()) {
    finishLayout();  // there already: taking it costs no wait
  }
  // Until the whole layout is there, the page shows.
  const bool pagePending = m_wholeLayout.pending();
  const LineLayout& lines = pagePending ? m_page.lines : m_layout;
  const int first = pagePending ? m_page.topLine : m_firstLine;
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), m_background);
  painter.setFont(m_font);
  // Scrolling by itself, the lines stand higher by the pixels scrolled into the first one.
  const int shift = pagePending ? 0 : m_pixelOffset;
  const int shown = (viewport()->height() + shift) / m_lineHeight + 1;
  // The page's last line may not be whole yet: it shows only at the end of the text.
  const int whole = pagePending && lines.end() < m_shown.size() ? lines.lineCount() - 1 : lines.lineCount();
  const int last = std::min(whole, first + shown);
  for (int line = first; line < last; ++line) {
    paintLine(painter, lines, line, (line - first) * m_lineHeight - shift);
  }
  if (pagePending && !m_wholeLayout.launched()) {
    // Queued: it runs once this paint has reached the display.
    QMetaObject::invokeMethod(
        this, [this] { m_wholeLayout.launch(); }, Qt::QueuedConnection);
  }
  if (!pagePending && !m_widthsAsked && m_shown.size() >= kBackgroundLayoutFrom) {
    // The widths of this font, for the next width: measured once this paint has been shown.
    m_widthsAsked = true;
    QMetaObject::invokeMethod(
        this, [this] { m_paragraphWidths.measure(m_text, m_shown, m_advances); }, Qt::QueuedConnection);
  }
  if (!pagePending && !m_aheadAsked && !m_expectedFonts.empty()) {
    // And those of the fonts that may come next, once the reader has left the lines alone for a
    // while: their advances are measured on this thread, which a change made at once must find free.
    m_aheadAsked = true;
    QTimer::singleShot(kMeasureAheadAfterMs, this, [this, layouts = m_layouts] {
      if (layouts == m_layouts) {
        measureAhead();
      }
    });
  }
  const int caret = caretLineIn(lines);
  if (hasFocus() && caret >= first && caret < last) {
    const qreal x =
        kMargin + static_cast<qreal>(lines.xOf(caret, m_caret) + lineShift(lines, caret)) / AdvanceTable::kUnitsPerPixel;
    const int top = (caret - first) * m_lineHeight - shift;
    painter.fillRect(QRectF(x, top, 1, m_lineHeight), m_textColor);
  }
}
