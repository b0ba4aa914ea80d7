/*
 * Drives the find dialog and the Find Next command of the book list, and checks the selected row,
 * the remembered start row and the number of beeps. A search begins at the row after the last
 * match, or before it when going up, wraps round the ends and stops short of the row it started
 * from. Opening a new dialog sets that start to the top visible row; selecting a row by hand does
 * not. The fixture's find() does the whole round of opening, filling and pressing, and findNext()
 * repeats the last search through the frame.
 */
#include "book_list_window.h"
#include "lists/book_list_ctrl.h"
#include "lists/book_list_find_dialog.h"
#include "lists/book_list_frame.h"
#include "platform/codepage.h"
#include "platform/settings_store.h"
#include "support/recorders.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <ostream>

#include <functional>
#include <string>

namespace {

// The list is not sorted in these tests, so a book's position here is also its row.
const std::vector<TestBook> kBooks = {
    {"Пушкин А.С.", "Евгений Онегин", "ONEGIN"},     // 0
    {"Гоголь Н.В.", "Мёртвые души", "DUSHI"},         // 1
    {"Чехов А.П.", "Вишнёвый сад", "SAD"},            // 2
    {"Толстой Л.Н.", "Война и мир", "VOINA"},         // 3
    {"Бунин И.А.", "Тёмные аллеи", "ALLEI"},          // 4
    {"Лесков Н.С.", "Левша", "LEVSHA"},               // 5
    {"Грин А.С.", "Алые паруса", "PARUSA"},           // 6
    {"Пушкин А.С.", "Капитанская дочка", "DOCHKA"},   // 7
    {"Ершов П.П.", "Конёк-Горбунок", "KONEK"},        // 8
    {"Одоевский В.Ф.", "Городок в табакерке", "GORODOK"},  // 9
};

class BookListFindTest : public ::testing::Test {
 protected:
  void load(const std::vector<TestBook>& books) { m_window.load(books); }
  CBookListCtrl& list() { return m_window.list(); }
  // Null while no dialog is open; closeDialog relies on this becoming null as soon as the dialog
  // is rejected.
  CBookListFindDialog* dialog() { return list().findState().findDialog.data(); }

  // Opens the dialog when it is not open, fills it and presses Find Next.
  void find(const char* utf8, bool down = true, bool matchCase = false) {
    // An open dialog is used again, which keeps the start row at the last match. Tests that need a
    // fresh start row close it first.
    if (dialog() == nullptr) {
      m_frame.onCommand(CommandId::Find);
    }
    ASSERT_NE(dialog(), nullptr);
    dialog()->textField()->setText(QString::fromUtf8(utf8));
    (down ? dialog()->downButton() : dialog()->upButton())->setChecked(true);
    dialog()->matchCaseBox()->setChecked(matchCase);
    dialog()->findNextButton()->click();
  }
  void closeDialog() {
    ASSERT_NE(dialog(), nullptr);
    dialog()->reject();
    ASSERT_EQ(dialog(), nullptr);
  }
  void findNext() { m_frame.onCommand(CommandId::FindNext); }
  int selected() { return list().firstSelectedRow(); }

  // Must stay the first member: m_frame and m_beeps are initialised from it, in the order of
  // declaration.
  BookListWindow m_window;
  CBookListFrame& m_frame = m_window.frame;
  QSignalSpy m_beeps{&m_window.list(), &CBookListCtrl::beeped};
};

TEST_F(BookListFindTest, TheStartRowIsNeverExamined) {
  load(kBooks);
  // The search goes through rows 1 to 9, finds nothing and beeps once; selection and start both
  // stay at 0.
  find("Онегин");  // only in row 0, where the search starts
  EXPECT_EQ(m_beeps.count(), 1);
  EXPECT_EQ(selected(), 0);
  EXPECT_EQ(list().lastMatchIndex(), 0);
  find("Пушкин");  // rows 0 and 7
  EXPECT_EQ(selected(), 7);
  EXPECT_EQ(list().lastMatchIndex(), 7);
  EXPECT_EQ(m_beeps.count(), 1);
}

TEST_F(BookListFindTest, DownwardSearchWrapsPastTheLastRow) {
  load(kBooks);
  // From 0 the first match is 7. The next search passes 8 and 9, wraps to 0 and finds it there,
  // and the third comes to 7 again.
  find("Пушкин");
  std::vector<int> rows = {selected()};
  findNext();
  rows.push_back(selected());
  findNext();
  rows.push_back(selected());
  EXPECT_EQ(rows, (std::vector<int>{7, 0, 7}));
  EXPECT_EQ(m_beeps.count(), 0);
}

TEST_F(BookListFindTest, NoOtherRowMatchingBeepsAndKeepsTheMatch) {
  load(kBooks);
  find("дочка");
  ASSERT_EQ(selected(), 7);
  // The other nine rows are tried and the search ends before row 7 itself, so a single match
  // counts as not found the second time.
  findNext();
  EXPECT_EQ(m_beeps.count(), 1);
  EXPECT_EQ(selected(), 7);
  EXPECT_EQ(list().lastMatchIndex(), 7);
}

TEST_F(BookListFindTest, UpwardSearchWrapsFromRowZeroToTheLastRow) {
  load(kBooks);
  // Going up from row 0 continues with the last row, so 9 is the first row looked at.
  find("Одоевский", false);
  EXPECT_EQ(selected(), 9);
  find("Пушкин", false);  // from 9 upwards: 8, 7
  EXPECT_EQ(selected(), 7);
  findNext();
  EXPECT_EQ(selected(), 0);
  findNext();  // from 0 upwards: 9, 8, 7
  EXPECT_EQ(selected(), 7);
}

struct CaseFoldingCase {
  const char* pattern;
  bool matchCase;
  int row;  // -1: nothing found
};

// gtest finds PrintTo by the type's namespace, so it has to stay in the same one as
// CaseFoldingCase.
void PrintTo(const CaseFoldingCase& c, std::ostream* out) {
  *out << CaseText(c.pattern) << (c.matchCase ? "_matching_case" : "_any_case");
}

class BookListCaseFoldingTest : public BookListFindTest, public ::testing::WithParamInterface<CaseFoldingCase> {};

TEST_P(BookListCaseFoldingTest, FindsLowercasedUnlessCaseMatters) {
  const CaseFoldingCase& c = GetParam();
  load(kBooks);
  find(c.pattern, true, c.matchCase);
  // A miss leaves the selection on row 0, where the search started.
  if (c.row < 0) {
    EXPECT_EQ(m_beeps.count(), 1) << c.pattern;
    EXPECT_EQ(selected(), 0) << c.pattern;
  } else {
    EXPECT_EQ(m_beeps.count(), 0) << c.pattern;
    EXPECT_EQ(selected(), c.row) << c.pattern;
  }
}

// "пушкин" expects 7 and not 0, because row 0 is the start row. "levsha" matches through the file
// name. "конек" finds nothing: the search, unlike the filter field, tells е from ё even when case
// is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, BookListCaseFoldingTest,
    ::testing::Values(CaseFoldingCase{"пушкин", false, 7}, CaseFoldingCase{"ПУШКИН", false, 7},
                      CaseFoldingCase{"пушкин", true, -1}, CaseFoldingCase{"Пушкин", true, 7},
                      CaseFoldingCase{"КОНЁК-ГОРБУНОК", false, 8}, CaseFoldingCase{"конёк", true, -1},
                      CaseFoldingCase{"тёмные", false, 4}, CaseFoldingCase{"ТЁМНЫЕ АЛЛЕИ", false, 4},
                      CaseFoldingCase{"тёмные", true, -1}, CaseFoldingCase{"levsha", false, 5},
                      CaseFoldingCase{"LEVSHA", true, 5}, CaseFoldingCase{"Levsha", true, -1},
                      CaseFoldingCase{"н.с.", false, 5}, CaseFoldingCase{"конек", false, -1}));

TEST_F(BookListFindTest, ASelectionByHandDoesNotMoveTheStart) {
  load(kBooks);
  find("А.С.");  // rows 0, 6, 7
  ASSERT_EQ(selected(), 6);
  list().SelectItem(8);
  // The search goes on from the match in row 6 and finds 7. Had it started from the selected row
  // 8, it would have wrapped to row 0.
  findNext();
  EXPECT_EQ(selected(), 7);
}

TEST_F(BookListFindTest, FindNextAfterClosingRepeatsWithDirectionAndCase) {
  load(kBooks);
  // Upwards from row 0 the rows tried are 9, 8 and 7.
  find("пушкин", false);
  ASSERT_EQ(selected(), 7);
  closeDialog();
  EXPECT_TRUE(m_frame.handlesCommand(CommandId::FindNext));
  findNext();
  EXPECT_EQ(selected(), 0);
  // The state keeps the text in the ANSI code page, so the UTF-8 literal has to be converted
  // before comparing.
  EXPECT_EQ(list().findState().searchText, Utf8ToAnsi("пушкин"));
  EXPECT_FALSE(list().findState().searchDown);
  EXPECT_FALSE(list().findState().matchCase);

  find("Пушкин", true, true);
  closeDialog();
  findNext();
  EXPECT_EQ(selected(), 0) << "from 7 down: 8, 9, then 0";
  EXPECT_TRUE(list().findState().matchCase);
}

TEST_F(BookListFindTest, FindNextIsDisabledUntilASearchTextWasGiven) {
  load(kBooks);
  list().SelectItem(3);
  EXPECT_FALSE(m_frame.handlesCommand(CommandId::FindNext));
  // The command is sent although it is disabled, and must do nothing: no move and no beep.
  findNext();
  EXPECT_EQ(selected(), 3);
  EXPECT_EQ(m_beeps.count(), 0);
  m_frame.onCommand(CommandId::Find);
  EXPECT_FALSE(dialog()->findNextButton()->isEnabled()) << "nothing to find yet";
  dialog()->textField()->setText(QStringLiteral("x"));
  EXPECT_TRUE(dialog()->findNextButton()->isEnabled());
  EXPECT_FALSE(m_frame.handlesCommand(CommandId::FindNext)) << "the text counts once Find Next is pressed";
}

TEST_F(BookListFindTest, TheDialogOpensWithTheLastSearchAndStartsAtTheTopRow) {
  load(NumberedBooks(300));
  find("Книга 7", false, true);
  closeDialog();
  list().scrollTo(list().model()->index(120, 0), QAbstractItemView::PositionAtTop);
  ASSERT_EQ(list().topIndex(), 120);
  m_frame.onCommand(CommandId::Find);
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->findText(), QStringLiteral("Книга 7"));
  EXPECT_TRUE(dialog()->upButton()->isChecked());
  EXPECT_TRUE(dialog()->matchCaseBox()->isChecked());
  // The new dialog takes the top visible row as its start and forgets where the earlier search had
  // ended.
  EXPECT_EQ(list().lastMatchIndex(), 120);
  // Row 120 matches too, "Книга 120", but as the start row it is passed over, which leaves 121.
  find("Книга 12");
  EXPECT_EQ(selected(), 121);
}

TEST_F(BookListFindTest, FindWhileTheDialogIsOpenOnlyActivatesIt) {
  load(kBooks);
  find("дочка");
  CBookListFindDialog* open = dialog();
  m_frame.onCommand(CommandId::Find);
  EXPECT_EQ(dialog(), open);
  EXPECT_TRUE(open->isVisible());
  // A reset here would give the top row, 0, instead of the match in row 7.
  EXPECT_EQ(list().lastMatchIndex(), 7) << "the start is reset only when a dialog is made";
}

TEST_F(BookListFindTest, TheFirstDialogSearchesDownIgnoringCaseAndHoldsAtMost127Characters) {
  load(kBooks);
  m_frame.onCommand(CommandId::Find);
  ASSERT_NE(dialog(), nullptr);
  EXPECT_TRUE(dialog()->downButton()->isChecked());
  EXPECT_FALSE(dialog()->matchCaseBox()->isChecked());
  EXPECT_TRUE(dialog()->findText().isEmpty());
  dialog()->textField()->setText(QString(200, QChar(u'ж')));
  EXPECT_EQ(dialog()->findText().size(), 127);
  dialog()->findNextButton()->click();
  // The 127 characters the field keeps take one byte each in the ANSI code page.
  EXPECT_EQ(list().findState().searchText.size(), 127u);
  EXPECT_EQ(m_beeps.count(), 1);
}

// Every column is searched, each cell on its own: a text that runs from the end of one cell
// into the next is in no cell.
TEST_F(BookListFindTest, EveryColumnIsSearchedAndNoMatchSpansTwoCells) {
  // Row 0 is the start row and is not examined, so the patterns are aimed at row 1. Its disc shows
  // as "№2" and its newness as "да".
  load({{"Автор", "Книга", "AAAA", 100, 1, 0, "Роман"},
        {"Автор", "Книга", "BBBB", 250, 2, 1, "Драма"}});
  struct Case {
    const char* pattern;
    int expected;
  };
  const Case cases[] = {
      {"драма", 1},       {"bbbb", 1},        {"250", 1},        {"№2", 1},     {"да", 1},
      {"книгаавтор", -1}, {"драмаbbbb", -1}, {"bbbb250", -1}, {"250№", -1}, {"№2да", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    list().SelectItem(0);
    // After a match the start is row 1, and an open dialog would go on from there and miss it.
    // Closing makes find() open a new one that starts at row 0.
    if (dialog() != nullptr) {
      closeDialog();
    }
    find(c.pattern);
    // A miss keeps row 0 selected. The joined patterns must miss: "bbbb250" is a file name
    // followed by a size, two neighbouring cells.
    EXPECT_EQ(selected(), c.expected == -1 ? 0 : c.expected);
    EXPECT_EQ(m_beeps.count() > 0, c.expected == -1);
    m_beeps.clear();
  }
}

TEST_F(BookListFindTest, AnEmptyListFindsNothingInEitherDirection) {
  EXPECT_EQ(m_window.loadMissing(), 0);
  find("а");
  find("а", false);
  // One beep for each direction; with no rows, wrapping must not select anything either.
  EXPECT_EQ(m_beeps.count(), 2);
  EXPECT_EQ(selected(), -1);
}

}  // namespace

namespace {

// The first row that the reader sees whole at the top of the list.
int FirstWholeRow(const CBookListCtrl& list) {
  for (int row = 0; row < list.model()->rowCount(); ++row) {
    // Rows scrolled off above have a negative top, and so has a row cut by the upper edge. The
    // first row with a top of 0 or more is therefore the first one seen whole.
    const QRect place = list.visualRect(list.model()->index(row, 0));
    if (place.isValid() && place.top() >= 0) {
      return row;
    }
  }
  return -1;
}

TEST_F(BookListFindTest, ANewFindStartsAtTheTopVisibleRowInEveryScrollPosition) {
  load(NumberedBooks(300));
  // A small window makes the 300 rows scroll, so the three positions have different top rows.
  m_frame.resize(400, 300);
  struct Case {
    const char* name;
    std::function<void(CBookListCtrl&)> scroll;
  };
  const Case cases[] = {
      {"top", [](CBookListCtrl& l) { l.scrollToTop(); }},
      {"middle", [](CBookListCtrl& l) { l.verticalScrollBar()->setValue(l.verticalScrollBar()->maximum() / 2); }},
      {"end", [](CBookListCtrl& l) { l.scrollToBottom(); }},
  };
  for (const Case& c : cases) {
    for (const bool down : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (down ? " down" : " up"));
      // The start row is taken when a dialog is made, so the one left from the previous round has
      // to go before the list is scrolled.
      if (dialog() != nullptr) {
        closeDialog();
      }
      c.scroll(list());
      const int top = FirstWholeRow(list());
      ASSERT_GE(top, 0);
      // Opened here and not by find(), so that the start row can be checked before a search moves
      // it.
      m_frame.onCommand(CommandId::Find);
      EXPECT_EQ(list().lastMatchIndex(), top);
      find("Книга", down);  // in every row: the row next to the start is found
      const int rows = list().model()->rowCount();
      // Both directions wrap. Adding rows before the remainder keeps it from being negative: with
      // top 0 and 300 rows, going up gives 299.
      EXPECT_EQ(selected(), down ? (top + 1) % rows : (top - 1 + rows) % rows);
    }
  }
}

}  // namespace
