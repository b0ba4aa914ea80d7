// The contents of a book: the headings that the paragraph layout finds, listed in a dialog that
// scrolls the book to the one chosen, in either layout.
#include "book_view_fixture.h"

#include "platform/codepage.h"
#include "view/contents_dialog.h"
#include "view/display_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> kHeadings = {"ГЛАВА ПЕРВАЯ", "II", "Глава третья. Буран", "ВОЖАТЫЙ"};

// A hard-wrapped book of four chapters, each a heading between blank lines (the first centred)
// and paragraphs of full lines.
std::string ChapteredBook() {
  const std::string line = "Строка длинного текста, который занимает всю ширину строки до края,\r\n";
  std::string book;
  for (std::size_t chapter = 0; chapter < kHeadings.size(); ++chapter) {
    book += (chapter == 0 ? std::string(27, ' ') : std::string()) + kHeadings[chapter] + "\r\n\r\n";
    for (int paragraph = 0; paragraph < 6; ++paragraph) {
      book += "   " + line + line + line + line + "и конец абзаца.\r\n";
    }
    book += "\r\n";
  }
  return book;
}
const std::string kChapteredBook = ChapteredBook();

// The headings that the paragraph display found as it laid the book out are those a layout of
// the file for them finds: the contents of a book shown in paragraphs take them from there. A
// long book is laid out in pieces, the headings of each in their place.
TEST(ParagraphDisplayHeadings, AreThoseALayoutOfTheFileFinds) {
  std::string longBook;
  for (int part = 0; part < 100; ++part) {
    longBook += std::string(20, ' ') + "ЧАСТЬ " + std::to_string(part + 1) + "\r\n\r\n" + ChapteredBook();
  }
  const std::string& shortBook = kChapteredBook;
  for (const std::string* utf8 : {&shortBook, static_cast<const std::string*>(&longBook)}) {
    const std::string file = Utf8ToAnsi(*utf8);
    const CharacterTable& characters = PageCharacters(TextCodePage::Windows1251);
    const DisplayText display = ParagraphDisplay(file, characters);
    ASSERT_FALSE(display.sameAsFile()) << "a display of its own";
    const std::vector<BookHeading> found = FindBookHeadings(file, characters);
    EXPECT_GE(found.size(), utf8 == &longBook ? 100 * (kHeadings.size() + 1) : kHeadings.size());
    EXPECT_EQ(HeadingsOf(display, file), found);
  }
  EXPECT_GT(Utf8ToAnsi(longBook).size(), std::size_t{512} << 10) << "laid out in several pieces";
}

class BookContentsTest : public BookViewTest, public testing::WithParamInterface<BookLayout> {
 protected:
  void SetUp() override {
    BookViewTest::SetUp();
    view->setBookLayout(GetParam());
    file = *ansiText(ChapteredBook());
    view->setText(std::make_shared<const std::string>(file));
  }
  // The file offset of a heading's first letter.
  int headingOffset(std::size_t index) const { return static_cast<int>(file.find(*ansiText(kHeadings[index]))); }
  int topFileOffset() const { return view->fileOffsetOf(view->firstVisibleChar()); }

  std::string file;
};

TEST_P(BookContentsTest, TheContentsListTheHeadingsAndEnterOnOneScrollsTheBookThere) {
  ASSERT_TRUE(view->handlesCommand(CommandId::Contents));
  view->onCommand(CommandId::Contents);
  CContentsDialog* contents = view->contentsDialog();
  ASSERT_NE(contents, nullptr);
  EXPECT_TRUE(contents->isVisible());
  QStringList expected;
  for (const std::string& heading : kHeadings) {
    expected << QString::fromStdString(heading);
  }
  QStringList listed;
  for (int row = 0; row < contents->list()->count(); ++row) {
    listed << contents->list()->item(row)->text();
  }
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(contents->list()->currentRow(), 0) << "the book is at its start";

  contents->list()->setCurrentRow(2);
  QTest::keyClick(contents->list(), Qt::Key_Return);
  EXPECT_EQ(topFileOffset(), headingOffset(2));
  EXPECT_FALSE(contents->isVisible());
  EXPECT_EQ(view->caretPosition(), view->firstVisibleChar()) << "reading goes on from the heading";

  // Opened again, the heading of the part at the top is the chosen one; a double click goes too.
  view->onCommand(CommandId::Contents);
  contents = view->contentsDialog();
  ASSERT_NE(contents, nullptr);
  EXPECT_EQ(contents->list()->currentRow(), 2);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(contents));
  QListWidgetItem* second = contents->list()->item(1);
  const QPoint centre = contents->list()->visualItemRect(second).center();
  // A click and then the double click, as a mouse gives them (QTest's own double click is no
  // double click to an item view).
  QWidget* listArea = contents->list()->viewport();
  QTest::mouseClick(listArea, Qt::LeftButton, {}, centre);
  QMouseEvent doubleClick(QEvent::MouseButtonDblClick, centre, listArea->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(listArea, &doubleClick);
  EXPECT_EQ(topFileOffset(), headingOffset(1));
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, BookContentsTest, testing::Values(BookLayout::Paragraphs, BookLayout::AsInFile),
                         [](const testing::TestParamInfo<BookLayout>& param) {
                           return param.param == BookLayout::Paragraphs ? "Paragraphs" : "AsInFile";
                         });

// A heading longer than the screen lets the list be is cut with an ellipsis and shows whole as a
// tooltip; the list never scrolls sideways, and the short headings show whole.
TEST_F(BookViewTest, TheContentsFitTheirHeadingsWithinTheScreenAndCutALongOneWithATooltip) {
  const std::string line = "Строка длинного текста, который занимает всю ширину строки до края,\r\n";
  const std::string longHeading = "ГЛАВА ВТОРАЯ, В КОТОРОЙ ГЕРОЙ ДОЛГО ИДЁТ ПО ДОРОГЕ";
  std::string book;
  for (const std::string& heading : {std::string("ГЛАВА ПЕРВАЯ"), longHeading, std::string("ГЛАВА ТРЕТЬЯ")}) {
    book += heading + "\r\n\r\n";
    for (int paragraph = 0; paragraph < 6; ++paragraph) {
      book += "   " + line + line + line + "и конец абзаца.\r\n";
    }
    book += "\r\n";
  }
  QWidget mainWindow;
  view->setParent(&mainWindow);
  mainWindow.resize(600, 400);
  mainWindow.show();
  load(book);
  // Letters so large that the long heading is wider than any screen's share.
  const QFont before = QApplication::font();
  QFont large = before;
  large.setPixelSize(48);
  QApplication::setFont(large);
  view->onCommand(CommandId::Contents);
  CContentsDialog* contents = view->contentsDialog();
  ASSERT_NE(contents, nullptr);
  EXPECT_EQ(contents->parentWidget(), &mainWindow) << "a dialog of the main window";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(contents));
  QListWidget* list = contents->list();
  ASSERT_EQ(list->count(), 3);
  const QRect screen = contents->screen()->availableGeometry();
  EXPECT_LE(contents->width(), screen.width());
  EXPECT_LE(contents->height(), screen.height());
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << "nothing to scroll to sideways";
  EXPECT_FALSE(contents->headingCut(0));
  EXPECT_FALSE(contents->headingCut(2));
  EXPECT_TRUE(contents->headingCut(1));
  EXPECT_GE(list->visualItemRect(list->item(0)).width(),
            list->fontMetrics().horizontalAdvance(list->item(0)->text())) << "sized to the short headings";

  const auto tooltipAt = [&](int row) {
    const QPoint centre = list->visualItemRect(list->item(row)).center();
    QHelpEvent help(QEvent::ToolTip, centre, list->viewport()->mapToGlobal(centre));
    QApplication::sendEvent(list->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tooltipAt(0), QString()) << "a heading shown whole needs no tooltip";
  EXPECT_EQ(tooltipAt(1), QString::fromStdString(longHeading));
  contents->close();
  QApplication::setFont(before);
  view->setParent(nullptr);
}

TEST_F(BookViewTest, ABookWithoutHeadingsSaysSoAndListsNothing) {
  std::string book;
  for (int i = 0; i < 20; ++i) {
    book += "Строка длинного текста, который занимает всю ширину строки до края,\r\nи конец.\r\n\r\n";
  }
  load(book);
  view->onCommand(CommandId::Contents);
  EXPECT_EQ(view->contentsDialog(), nullptr);
  auto* message = view->findChild<QMessageBox*>();
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->isVisible());
  EXPECT_EQ(message->text(), QStringLiteral("В книге нет заголовков."));
  message->close();
}

TEST_F(BookViewTest, AnEmptyViewHasNoContentsCommand) {
  EXPECT_FALSE(view->handlesCommand(CommandId::Contents));
  EXPECT_FALSE(view->handlesCommand(CommandId::AutoScroll));
}

}  // namespace
