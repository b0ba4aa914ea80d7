#pragma once

#include "view/book_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A shown book view in a monospace font, so that wrapping can be foreseen by counting columns.
class BookViewTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static QFont monospaceFont(double points = 9.75);
  // A code page 1251 text from UTF-8.
  static std::shared_ptr<const std::string> ansiText(std::string_view utf8);

  void load(std::string_view utf8) { view->setText(ansiText(utf8)); }
  // How many characters of the monospace font fit in a line of the view.
  int columns() const;
  // The middle of a character cell of a visible line, in viewport coordinates.
  QPoint cellCentre(int line, int column) const;

  std::unique_ptr<CBookView> view;
};

// A DOS text wrapped at 64 columns, CR LF: paragraph p of firstWords + p % 7 words taken in turn
// from the list (the last one with a full stop), its first line indented.
std::string HardWrappedUtf8(const std::vector<std::string>& words, int paragraphs, int firstWords);

// Types any text into a widget, one key event per character (QTest's helpers know only Latin-1).
void TypeText(QWidget* widget, const QString& text);

// The starts of the lines that wrapping at that many columns gives a text of words parted by
// single blanks and paragraphs parted by LF.
std::vector<int> ColumnWrapStarts(std::string_view text, int columns);
