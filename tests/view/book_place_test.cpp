// Where am I in a book, and going to a share of it or a line.
#include "view/book_place.h"

#include "book_view_fixture.h"

#include <QScrollBar>

#include <string>

namespace {

TEST(ParseGoToTarget, TakesAShareOrALineAndNothingElse) {
  using K = GoToTarget::Kind;
  const struct {
    const char* typed;
    std::optional<GoToTarget> expected;
  } cases[] = {
      {"50%", GoToTarget{K::Percent, 50}}, {" 50 % ", GoToTarget{K::Percent, 50}}, {"0%", GoToTarget{K::Percent, 0}},
      {"100%", GoToTarget{K::Percent, 100}}, {"101%", std::nullopt}, {"120", GoToTarget{K::Line, 120}},
      {"1", GoToTarget{K::Line, 1}}, {"0", std::nullopt}, {"-5", std::nullopt}, {"+5", std::nullopt},
      {"", std::nullopt}, {"%", std::nullopt}, {"12a", std::nullopt}, {"строка", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseGoToTarget(QString::fromUtf8(c.typed)), c.expected) << c.typed;
  }
}

TEST(PlaceText, GivesTheLineOnlyWhenTheLinesAreCounted) {
  EXPECT_EQ(PlaceText(BookPlace{37, 0, 0}), QStringLiteral("37%"));
  EXPECT_EQ(PlaceText(BookPlace{37, 120, 3456}), QStringLiteral("37%, строка 120 из 3456"));
}

class BookPlaceTest : public BookViewTest {};

// A thousand short lines: line n begins at character 8n, so shares and lines can be foreseen.
std::string ThousandLines() {
  std::string text;
  for (int n = 0; n < 1000; ++n) {
    char line[16];
    std::snprintf(line, sizeof line, "line%03d\n", n);
    text += line;
  }
  text.pop_back();  // no empty line after the last
  return text;
}

TEST_F(BookPlaceTest, GoingToAShareOrALineShowsItsPlace) {
  load(ThousandLines());
  EXPECT_EQ(PlaceIn(*view), (BookPlace{0, 1, 1000}));
  GoTo(*view, GoToTarget{GoToTarget::Kind::Line, 500});
  EXPECT_EQ(view->firstVisibleLine(), 499);
  EXPECT_EQ(PlaceIn(*view), (BookPlace{50, 500, 1000}));
  // A quarter of 7999 characters is character 1999, the line end of line 249 (from 0).
  GoTo(*view, GoToTarget{GoToTarget::Kind::Percent, 25});
  EXPECT_EQ(view->firstVisibleLine(), 249);
  EXPECT_EQ(PlaceIn(*view), (BookPlace{25, 250, 1000}));
  // The last page is the whole book read, whatever share its first line has.
  GoTo(*view, GoToTarget{GoToTarget::Kind::Line, 5000});
  EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
  EXPECT_EQ(PlaceIn(*view).percent, 100);
}

}  // namespace
