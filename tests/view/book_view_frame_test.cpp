// The book's window: loading the text with its progress, passing commands and the focus to the
// view, and reporting the reading position once when it goes away.
#include "view/book_view_frame.h"

#include "support/recorders.h"
#include "view/book_view.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>

namespace {

std::string Paragraphs(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "Paragraph " + std::to_string(i) + " of a book that is long enough to scroll.\r\n";
  }
  return text;
}

// A main window with its MDI area and one book window in it.
struct MainWindowWithBook {
  // The window takes over the area and the area takes over the frame, so only the window sits in a
  // smart pointer and deleting it deletes all three. The two raw pointers must not be followed
  // once their widgets are gone.
  MainWindowWithBook() {
    window->resize(800, 600);
    window->setCentralWidget(area);
    area->addSubWindow(frame);
    frame->resize(500, 400);
    window->show();
    frame->show();
  }
  std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
  QMdiArea* area = new QMdiArea;
  CBookViewFrame* frame = new CBookViewFrame;
};

TEST(BookViewFrame, LoadTextShowsProgressPieceByPiece) {
  const std::size_t piece = CBookView::kStreamPiece;
  // Lengths on both sides of a piece's edge: one character, one short of a piece and a whole piece
  // take one advance, one more character takes two, and three pieces and 17 characters take four.
  for (const std::size_t length : {std::size_t{1}, piece - 1, piece, piece + 1, 3 * piece + 17}) {
    CBookViewFrame frame;
    auto text = std::make_shared<std::string>(length, 'x');
    RecordingProgress progress;
    frame.LoadText(text, progress);
    SCOPED_TRACE("length " + std::to_string(length));
    EXPECT_EQ(progress.caption(), "Loading Text");
    EXPECT_EQ(progress.low(), 0);
    EXPECT_EQ(progress.high(), static_cast<int>(length));
    EXPECT_EQ(progress.openCount(), 1);
    EXPECT_EQ(progress.closeCount(), 1);
    ASSERT_FALSE(progress.events().empty());
    EXPECT_EQ(progress.events().front().call, RecordingProgress::Call::Open);
    EXPECT_EQ(progress.events().back().call, RecordingProgress::Call::Close);
    const std::vector<int> advances = progress.advances();
    // Division rounded up: for piece + 1 characters it is 2 * piece / piece, so 2.
    EXPECT_EQ(advances.size(), (length + piece - 1) / piece);
    for (const int advance : advances) {
      EXPECT_GT(advance, 0);
      EXPECT_LE(advance, static_cast<int>(piece));
    }
    EXPECT_EQ(std::accumulate(advances.begin(), advances.end(), 0LL), static_cast<long long>(length));
    EXPECT_EQ(progress.position(), static_cast<int>(length));
    EXPECT_EQ(frame.view()->text().size(), length);
    // The same address means that the view shows the caller's string itself and not a copy of it.
    EXPECT_EQ(frame.view()->text().data(), text->data());
  }
}

TEST(BookViewFrame, EmptyTextLoadsWithARangeOfZeroAndLeavesTheViewEmpty) {
  // A null pointer and a pointer to an empty string have to give the same result. The view holds
  // an old text first, so an empty view afterwards shows that the load replaced it.
  for (const bool null : {false, true}) {
    CBookViewFrame frame;
    frame.view()->setText(std::make_shared<const std::string>("old text"));
    RecordingProgress progress;
    frame.LoadText(null ? nullptr : std::make_shared<const std::string>(), progress);
    EXPECT_EQ(progress.high(), 0);
    EXPECT_TRUE(progress.advances().empty());
    EXPECT_EQ(progress.closeCount(), 1);
    EXPECT_TRUE(frame.view()->text().empty());
    EXPECT_EQ(frame.view()->lineCount(), 1);
  }
}

TEST(BookViewFrame, UserCloseReportsTheFirstVisibleLineOnce) {
  for (const int line : {0, 17}) {
    MainWindowWithBook main;
    // The QPointer turns null when the frame is deleted, which the raw pointer in main cannot
    // tell. After that main.frame serves only as an address to compare.
    QPointer<CBookViewFrame> frame = main.frame;
    frame->LoadText(std::make_shared<const std::string>(Paragraphs(400)), *std::make_unique<NoProgress>());
    frame->view()->ScrollToLine(line);
    QSignalSpy spy(frame.data(), &CBookViewFrame::closing);
    EXPECT_TRUE(frame->close());
    // A deferred delete waits for the event loop, and none runs here, so the posted event is
    // delivered by hand. The count is checked only afterwards, so a second report made during
    // destruction would show too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull()) << "the window deletes itself when closed";
    ASSERT_EQ(spy.count(), 1) << "line " << line;
    EXPECT_EQ(spy.at(0).at(0).value<CBookViewFrame*>(), main.frame);
    EXPECT_EQ(spy.at(0).at(1).toInt(), line);
  }
}

TEST(BookViewFrame, DestroyingTheMainWindowReportsEachBookOnce) {
  MainWindowWithBook main;
  auto* second = new CBookViewFrame;
  main.area->addSubWindow(second);
  second->show();
  main.frame->LoadText(std::make_shared<const std::string>(Paragraphs(300)), *std::make_unique<NoProgress>());
  second->LoadText(std::make_shared<const std::string>(Paragraphs(300)), *std::make_unique<NoProgress>());
  main.frame->view()->ScrollToLine(9);
  second->view()->ScrollToLine(4);
  std::vector<std::pair<CBookViewFrame*, int>> reports;
  for (CBookViewFrame* frame : {main.frame, second}) {
    QObject::connect(frame, &CBookViewFrame::closing,
                     [&reports](CBookViewFrame* closed, int line) { reports.emplace_back(closed, line); });
  }
  // The window is destroyed here and not at the end of the scope: the lambdas write to reports,
  // which is declared after main and would be gone before it.
  main.window.reset();
  ASSERT_EQ(reports.size(), 2u);
  // The reports come in the order in which the books were added to the area.
  EXPECT_EQ(reports[0], std::make_pair(main.frame, 9));
  EXPECT_EQ(reports[1], std::make_pair(second, 4));
}

TEST(BookViewFrame, CloseOfAllWindowsAndThenTheMainWindowStillReportsOnce) {
  MainWindowWithBook main;
  int reports = 0;
  QObject::connect(main.frame, &CBookViewFrame::closing, [&reports](CBookViewFrame*, int) { ++reports; });
  // Closing gives the first report. The window is then destroyed with no event loop run in
  // between, so a frame still waiting for its deletion must not report again.
  main.area->closeAllSubWindows();
  main.window.reset();
  EXPECT_EQ(reports, 1);
}

TEST(BookViewFrame, CommandsGoToTheView) {
  CBookViewFrame frame;
  frame.view()->setText(std::make_shared<const std::string>("some words to copy"));
  EXPECT_FALSE(frame.handlesCommand(CommandId::Copy));
  EXPECT_TRUE(frame.handlesCommand(CommandId::Find));
  EXPECT_FALSE(frame.handlesCommand(CommandId::BookList)) << "not a command of a book";
  // Positions 5 to 10 hold "words"; Copy is handled only while something is selected, Find also
  // without a selection.
  frame.view()->setSelection(5, 10);
  EXPECT_TRUE(frame.handlesCommand(CommandId::Copy));
  frame.onCommand(CommandId::Find);
  ASSERT_NE(frame.view()->findDialog(), nullptr);
  EXPECT_TRUE(frame.view()->findDialog()->isVisible());
}

TEST(BookViewFrame, FocusPassesToTheView) {
  MainWindowWithBook main;
  main.window->activateWindow();
  // A widget has the keyboard focus only in an active window, so the check below means nothing
  // until the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(main.window.get()));
  main.frame->setFocus();
  EXPECT_TRUE(main.frame->view()->hasFocus());
  EXPECT_EQ(main.frame->widget(), main.frame->view());
}

}  // namespace
