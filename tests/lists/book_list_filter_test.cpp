/*
 * Types into the filter field above the book list and checks which records stay visible, in what
 * order, and which one is selected. The fixture loads the same nine books for each test, and
 * shown() and selectedBook() translate rows into record indices, because sorting and filtering
 * change a book's row but not its record. The tests then combine the filter with sorting,
 * selection, opening and the find dialog, which all have to work on the rows shown.
 */
#include "book_list_window.h"
#include "lists/book_list_ctrl.h"
#include "lists/book_list_find_dialog.h"
#include "lists/book_list_frame.h"
#include "table_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <ostream>
#include <string>
#include <vector>

namespace {

// A book's position here is its record index, used in the expected lists below. Spellings are
// mixed on purpose: "Мёртвые" has ё while "елка" has е, so folding is tested in both directions.
const std::vector<TestBook> kBooks = {
    {"Пушкин А.С.", "Евгений Онегин", "ONEGIN", 100, 1, 0, "Поэзия"},      // 0
    {"Гоголь Н.В.", "Мёртвые души", "DUSHI", 100, 1, 0, "Роман"},          // 1
    {"Чехов А.П.", "Вишнёвый сад", "SAD", 100, 1, 0, "Пьеса"},             // 2
    {"Толстой Л.Н.", "Война и мир", "VOINA", 100, 1, 0, "Роман"},          // 3
    {"Бунин И.А.", "Тёмные аллеи", "ALLEI", 100, 1, 0, "Рассказ"},         // 4
    {"Ершов П.П.", "Конёк-Горбунок", "KONEK", 100, 1, 0, "Сказка"},        // 5
    {"Пушкин А.С.", "Сказка о рыбаке и рыбке", "RYBAK", 100, 1, 0, "Сказка"},  // 6
    {"Толстая Т.Н.", "Кысь", "KYS", 100, 1, 0, "Роман"},                   // 7
    {"Иванов И.И.", "Новогодняя елка", "ELKA", 100, 1, 0, "Рассказ"},      // 8
};

std::vector<std::int32_t> AllBooks() { return {0, 1, 2, 3, 4, 5, 6, 7, 8}; }

class BookListFilterTest : public ::testing::Test {
 protected:
  void SetUp() override { m_window.load(kBooks); }
  CBookListCtrl& list() { return m_window.list(); }
  QLineEdit& field() { return m_window.frame.filterField(); }
  // Types into the field key by key, as the reader does (the test's keys know only ASCII).
  void type(const char* utf8) {
    // The event has key code 0 and carries the character as its text, which is what a line edit
    // inserts. sendEvent delivers at once, so the field has handled one character before the next
    // is sent.
    for (const QChar character : QString::fromUtf8(utf8)) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
      QApplication::sendEvent(&field(), &press);
    }
  }
  std::vector<std::int32_t> shown() {
    std::vector<std::int32_t> records;
    for (int row = 0; row < list().itemCount(); ++row) {
      records.push_back(list().itemData(row));
    }
    return records;
  }
  // Gives -1 when no row is selected, which no record index can equal.
  std::int32_t selectedBook() {
    const int row = list().firstSelectedRow();
    return row < 0 ? -1 : list().itemData(row);
  }

  BookListWindow m_window;
};

struct FilterCase {
  const char* name;
  const char* typed;
  std::vector<std::int32_t> shown;
};

// gtest prints a parameter with this operator, so a failure names the typed text.
std::ostream& operator<<(std::ostream& out, const FilterCase& c) { return out << c.typed; }

class FilterTable : public BookListFilterTest, public ::testing::WithParamInterface<FilterCase> {};

// Words may come in any order and match different columns, but all must match the same book.
// "сказка пушкин" leaves 6, by genre and author; "онегин пьеса" leaves nothing, as the words
// belong to books 0 and 2.
TEST_P(FilterTable, TypedWordsNarrowTheRows) {
  type(GetParam().typed);
  EXPECT_EQ(shown(), GetParam().shown);
}

// Case is ignored, and е and ё count as the same letter. The first string of a case becomes part
// of the test's name, where gtest allows no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Queries, FilterTable,
    ::testing::Values(FilterCase{"WordInTheAuthor", "пушкин", {0, 6}},
                      FilterCase{"MixedCase", "ПуШКИН", {0, 6}},
                      FilterCase{"YeTypedYoInTheTitle", "мертвые", {1}},
                      FilterCase{"CapitalYoTyped", "тЁмные", {4}},
                      FilterCase{"YoTypedYeInTheTitle", "ёлка", {8}},
                      FilterCase{"YoTypedYoInTheTitle", "вишнёв", {2}},
                      FilterCase{"WordInTheGenre", "роман", {1, 3, 7}},
                      FilterCase{"PartOfAWord", "толст", {3, 7}},
                      FilterCase{"GenreAndAuthor", "сказка пушкин", {6}},
                      FilterCase{"AuthorAndGenre", "пушкин сказка", {6}},
                      FilterCase{"BlanksAround", "  война   мир ", {3}},
                      FilterCase{"Punctuation", "а.с.", {0, 6}},
                      FilterCase{"EachWordInAnotherBook", "онегин пьеса", {}},
                      FilterCase{"TheFileNameIsNotLookedAt", "ONEGIN", {}},
                      FilterCase{"NoMatch", "xyz", {}},
                      FilterCase{"OnlyBlanks", "   ", AllBooks()}),
    [](const ::testing::TestParamInfo<FilterCase>& param) { return std::string(param.param.name); });

TEST_F(BookListFilterTest, EveryEditShowsTheRowsOfWhatTheFieldHoldsNow) {
  // Typing on narrows what is shown; taking letters or words away and replacing the text must
  // look at every row again.
  struct Step {
    const char* text;
    std::vector<std::int32_t> shown;
  };
  // The order matters, since each text starts from the rows the one before it left. Going from
  // "толстой" to "толст" has to bring back book 7, and "пушкин" after "пушкинъ" has to recover
  // from no rows at all.
  const std::vector<Step> steps = {
      {"толстой", {3}},          {"толст", {3, 7}},  {"толста", {7}},        {"то", {3, 7}},
      {"пушкин ск", {6}},        {"пушкин", {0, 6}}, {"пушкин сказка", {6}}, {"сказка", {5, 6}},
      {"пушкинъ", {}},           {"пушкин", {0, 6}}, {"", AllBooks()},
  };
  for (const Step& step : steps) {
    field().setText(QString::fromUtf8(step.text));
    EXPECT_EQ(shown(), step.shown) << step.text;
  }
}

TEST_F(BookListFilterTest, EscapeClearsTheFieldAndKeepsTheSortAndTheSelectedBook) {
  ClickHeader(list(), 0);  // title, descending
  const std::vector<std::int32_t> sorted = shown();
  // Makes sure the click changed the order, or the comparison after Escape would prove nothing
  // about the sort.
  ASSERT_NE(sorted, AllBooks());
  type("роман");
  ASSERT_EQ(shown().size(), 3u);
  // Row 1 of the three novels in descending title order is book 7. With the filter gone it has
  // another row, so the selection has to follow the book and not the row number.
  list().SelectItem(1);
  const std::int32_t chosen = selectedBook();
  QTest::keyClick(&field(), Qt::Key_Escape);
  EXPECT_TRUE(field().text().isEmpty());
  EXPECT_EQ(shown(), sorted);
  EXPECT_EQ(selectedBook(), chosen);
}

// The clear button is made with the field's first text (the list's first picture shows none): it
// shows with the text, and a click on it empties the field and shows every book again.
TEST_F(BookListFilterTest, TheClearButtonShowsWithTheTextAndEmptiesTheField) {
  type("роман");
  ASSERT_EQ(shown().size(), 3u);
  QToolButton* clear = nullptr;
  for (QToolButton* button : field().findChildren<QToolButton*>()) {
    // isVisibleTo asks whether the button would show if the field did, so the answer does not
    // depend on the window being on screen.
    if (button->isVisibleTo(&field())) {
      clear = button;
    }
  }
  ASSERT_NE(clear, nullptr) << "a clear button shows";
  QTest::mouseClick(clear, Qt::LeftButton);
  EXPECT_TRUE(field().text().isEmpty());
  EXPECT_EQ(shown(), AllBooks());
}

TEST_F(BookListFilterTest, SortingSortsTheRowsShownAndTheHiddenOnesWithThem) {
  type("роман");
  ClickHeader(list(), 0);  // descending: Мёртвые души, Кысь, Война и мир
  EXPECT_EQ(shown(), (std::vector<std::int32_t>{1, 7, 3}));
  // The sort was made with six books hidden. They must come back in title order too, not in record
  // order around the sorted ones.
  field().clear();
  // Every row, in the order of the same sort of the whole list.
  EXPECT_EQ(shown(), (std::vector<std::int32_t>{4, 6, 8, 1, 7, 5, 0, 3, 2}));
  // A new filter keeps the descending order: "Сказка о рыбаке и рыбке" comes before "Евгений
  // Онегин".
  type("пушкин");
  EXPECT_EQ(shown(), (std::vector<std::int32_t>{6, 0}));
}

TEST_F(BookListFilterTest, TheSelectedBookStaysSelectedWhileItIsShown) {
  list().SelectItem(3);  // Война и мир
  type("р");
  EXPECT_EQ(selectedBook(), 3);
  type("оман");
  EXPECT_EQ(shown(), (std::vector<std::int32_t>{1, 3, 7}));
  EXPECT_EQ(selectedBook(), 3);
  // Book 3 was in row 3 and is now in row 1, behind book 1.
  EXPECT_EQ(list().firstSelectedRow(), 1);
  // Book 3 matches no longer, so the selection falls to the first row shown, book 5. With no rows
  // left, as in the next step, nothing is selected.
  field().setText(QStringLiteral("сказка"));  // it is gone: the first row is selected
  EXPECT_EQ(selectedBook(), 5);
  field().setText(QStringLiteral("абракадабра"));
  EXPECT_EQ(list().firstSelectedRow(), -1);
}

TEST_F(BookListFilterTest, AFilteredRowOpensItsOwnBook) {
  type("сказка");
  ASSERT_EQ(shown(), (std::vector<std::int32_t>{5, 6}));
  // From the field: Down moves in the list, Enter opens the selected book.
  QTest::keyClick(&field(), Qt::Key_Down);
  // The filter hid the book selected before, so the first row, book 5, was selected; Down moves on
  // to book 6 although the keys go to the field.
  QTest::keyClick(&field(), Qt::Key_Return);
  EXPECT_EQ(m_window.opened, (std::vector<std::int32_t>{6}));
  // visualRect is in viewport coordinates, so the double click has to be sent to the viewport. The
  // first row is book 5, not record 0.
  const QPoint first = list().visualRect(list().model()->index(0, 1)).center();
  QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, first);
  EXPECT_EQ(m_window.opened, (std::vector<std::int32_t>{6, 5}));
}

TEST_F(BookListFilterTest, TheFindSearchesOnlyTheRowsShown) {
  type("роман");
  QSignalSpy beeps(&list(), &CBookListCtrl::beeped);
  list().onCommand(CommandId::Find);
  CBookListFindDialog* dialog = list().findState().findDialog.data();
  ASSERT_NE(dialog, nullptr);
  dialog->textField()->setText(QStringLiteral("пушкин"));  // only in rows hidden now
  dialog->findNextButton()->click();
  EXPECT_EQ(beeps.count(), 1);
  dialog->textField()->setText(QStringLiteral("толст"));
  // The shown rows are books 1, 3 and 7. The search starts behind row 0, finds 3 and 7, and then
  // wraps past book 1 back to 3 without a beep.
  dialog->findNextButton()->click();  // from the first row: Война и мир, then Кысь
  EXPECT_EQ(selectedBook(), 3);
  dialog->findNextButton()->click();
  EXPECT_EQ(selectedBook(), 7);
  dialog->findNextButton()->click();  // round to the first row shown again
  EXPECT_EQ(selectedBook(), 3);
  EXPECT_EQ(beeps.count(), 1);
}

}  // namespace
