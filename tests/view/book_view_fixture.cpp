/*
 * Gives the view tests a shown CBookView of fixed size and font, with helpers for texts, keys and
 * positions. SetUp and TearDown both clear the last search, which lives outside the view and would
 * otherwise pass from one test to the next. ColumnWrapStarts works out the line starts by counting
 * characters alone, without asking the view, so its result can serve as the expected one while the
 * font is monospaced.
 */
#include "book_view_fixture.h"

#include "platform/codepage.h"
#include "view/text_search.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

void BookViewTest::SetUp() {
  TheLastTextSearch() = {};
  view = std::make_unique<CBookView>();
  view->resize(420, 300);
  view->ApplyViewFont(monospaceFont(), Qt::black);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
}

void BookViewTest::TearDown() {
  view.reset();
  TheLastTextSearch() = {};
}

QFont BookViewTest::monospaceFont(double points) {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPointSizeF(points);
  return font;
}

std::shared_ptr<const std::string> BookViewTest::ansiText(std::string_view utf8) {
  return std::make_shared<const std::string>(Utf8ToAnsi(utf8));
}

int BookViewTest::columns() const {
  const qreal advance = QFontMetricsF(view->textFont()).horizontalAdvance(QLatin1Char('x'));
  return static_cast<int>(std::floor((view->viewport()->width() - 2 * CBookView::kMargin) / advance));
}

QPoint BookViewTest::cellCentre(int line, int column) const {
  const qreal advance = QFontMetricsF(view->textFont()).horizontalAdvance(QLatin1Char('x'));
  const int row = line - view->firstVisibleLine();
  // The half column and half line keep the point off the cell's edges, where rounding could pick a
  // neighbour.
  return QPoint(static_cast<int>(CBookView::kMargin + (column + 0.5) * advance),
                row * view->lineHeight() + view->lineHeight() / 2);
}

// Breaks before a word that no longer fits: "aa bbbb c" at 5 columns gives 0, 3 and 8. The blank
// after a word may hang past the edge without causing a break.
std::vector<int> ColumnWrapStarts(std::string_view text, int columns) {
  std::vector<int> starts{0};
  std::size_t paragraphStart = 0;
  for (;;) {
    const std::size_t paragraphEnd = std::min(text.find('\n', paragraphStart), text.size());
    int used = 0;  // columns taken on the current line, with the blank after each word
    std::size_t wordStart = paragraphStart;
    while (wordStart < paragraphEnd) {
      const std::size_t wordEnd = std::min(text.find(' ', wordStart), paragraphEnd);
      int left = static_cast<int>(wordEnd - wordStart);
      int at = static_cast<int>(wordStart);
      if (used > 0 && used + left > columns) {
        starts.push_back(at);
        used = 0;
      }
      // A word longer than a line is cut at the full width: 12 letters at 5 columns from 0 add the
      // starts 5 and 10, and the last 2 letters stay on the current line.
      while (used == 0 && left > columns) {
        at += columns;
        left -= columns;
        starts.push_back(at);
      }
      used += left + 1;
      wordStart = wordEnd + 1;
    }
    if (paragraphEnd == text.size()) {
      return starts;
    }
    paragraphStart = paragraphEnd + 1;
    // A text that ends in LF gets a last, empty line that starts at its size: "a\n" gives 0 and 2.
    starts.push_back(static_cast<int>(paragraphStart));
  }
}

void TypeText(QWidget* widget, const QString& text) {
  for (const QChar character : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
    QApplication::sendEvent(widget, &release);
  }
}

std::string HardWrappedUtf8(const std::vector<std::string>& words, int paragraphs, int firstWords) {
  const auto columns = [](const std::string& utf8) {
    // Counts characters by leaving out UTF-8 continuation bytes, which have the form 10xxxxxx.
    return std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; });
  };
  std::string text;
  std::size_t next = 0;
  for (int p = 0; p < paragraphs; ++p) {
    std::string line = "     ";
    const int count = firstWords + p % 7;
    for (int w = 0; w < count; ++w) {
      const std::string& word = words[next++ % words.size()];
      const std::string piece = w + 1 == count ? word + "." : word;
      // The line already ends in a blank, so the sum is the full width: 60 columns and a piece of
      // 4 still fit, a piece of 5 goes to the next line.
      if (columns(line) + columns(piece) > 64) {
        line.pop_back();  // the blank before the break
        text += line + "\r\n";
        line.clear();
      }
      line += piece + " ";
    }
    line.pop_back();
    text += line + "\r\n";
  }
  return text;
}
