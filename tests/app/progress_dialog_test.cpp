#include "app/progress_bar_ctrl.h"
#include "app/progress_dialog.h"
#include "app/widget_progress.h"
#include "frame_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <memory>
#include <thread>

namespace {

// A shown parent window of a given size, as the book list, the main window or a book's window.
class ProgressDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_parent.resize(640, 480);
    m_parent.show();
  }
  QWidget m_parent;
};

TEST_F(ProgressDialogTest, ShowsAsAChildCentredOnItsParentWithTheCaption) {
  for (const QSize size : {QSize(640, 480), QSize(400, 300), QSize(1000, 200)}) {
    m_parent.resize(size);
    const std::unique_ptr<ProgressDialog> dialog = ShowProgressDialog(&m_parent, 100, QStringLiteral("Loading DataBase"));
    ASSERT_NE(dialog, nullptr);
    ProgressBarCtrl* bar = dialog->progressBar();
    EXPECT_EQ(dialog->parentWidget(), &m_parent);
    EXPECT_FALSE(dialog->isWindow()) << "inside the parent, not a window of its own";
    EXPECT_TRUE(dialog->isVisible());
    const QPoint offCentre = dialog->geometry().center() - m_parent.rect().center();
    EXPECT_LE(std::abs(offCentre.x()), 1) << size.width() << "x" << size.height();
    EXPECT_LE(std::abs(offCentre.y()), 1) << size.width() << "x" << size.height();
    EXPECT_EQ(dialog->captionLine()->text(), QStringLiteral("Loading DataBase"));
    EXPECT_EQ(bar->low(), 0);
    EXPECT_EQ(bar->high(), 100);
    EXPECT_EQ(bar->position(), 0);
    EXPECT_EQ(bar->step(), 1);
    EXPECT_EQ(bar->value(), bar->minimum());
  }
}

TEST_F(ProgressDialogTest, TheBarStopsAtBothEndsOfItsRange) {
  struct Case {
    int rangeMax;
    std::vector<int> deltas;
    int position;
    double fill;
  };
  const std::vector<Case> cases = {
      {0, {5, 5}, 0, 0.0},              // an empty text: the bar stays empty
      {100, {25, 25}, 50, 0.5},
      {100, {60, 60}, 100, 1.0},        // past the end: full
      {100, {2147483647, 5}, 100, 1.0}, // no wrap past the end
      {100, {10, -50}, 0, 0.0},         // nor below the start
      {3, {1}, 1, 1.0 / 3},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<ProgressDialog> dialog = ShowProgressDialog(&m_parent, c.rangeMax, QStringLiteral("Loading Text"));
    ProgressBarCtrl* bar = dialog->progressBar();
    for (int delta : c.deltas) {
      bar->deltaPos(delta);
    }
    EXPECT_EQ(bar->position(), c.position) << "range " << c.rangeMax;
    EXPECT_DOUBLE_EQ(bar->fillFraction(), c.fill) << "range " << c.rangeMax;
    EXPECT_NEAR(static_cast<double>(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum()), c.fill,
                1e-3)
        << "what the bar shows, range " << c.rangeMax;
  }
}

// Counts the paints that reach the bar, with the share of the bar each one showed.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(ProgressBarCtrl* bar) : m_bar(bar) { bar->installEventFilter(this); }
  std::vector<double> shown;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      shown.push_back(static_cast<double>(m_bar->value() - m_bar->minimum()) / (m_bar->maximum() - m_bar->minimum()));
    }
    return false;
  }

 private:
  ProgressBarCtrl* m_bar;
};

// An archive unpacked as the extraction moves the bar: four deltas for every piece of 64 KB, no
// event loop in between. The bar paints at most once per pixel of fill and at most about sixty
// times a second, and it shows the full bar at the end.
TEST_F(ProgressDialogTest, TheBarRepaintsAtScreenSpeedAndShowsItsEnd) {
  constexpr int kSize = 16 * 1024 * 1024;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_parent));
  const std::unique_ptr<ProgressDialog> dialog = ShowProgressDialog(&m_parent, kSize, QStringLiteral("Unpacking Archive"));
  ProgressBarCtrl* bar = dialog->progressBar();
  PaintRecorder paints(bar);
  QElapsedTimer clock;
  clock.start();
  for (int piece = 0; piece < kSize / 65536; ++piece) {
    for (int step = 0; step < 4; ++step) {
      bar->deltaPos(65536 / 4);
    }
    // Some work per piece, so that the run lasts long enough to show the rate.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  const qint64 elapsed = clock.elapsed();
  EXPECT_EQ(bar->position(), kSize);
  ASSERT_FALSE(paints.shown.empty());
  EXPECT_DOUBLE_EQ(paints.shown.back(), 1.0) << "the last paint shows the full bar";
  EXPECT_LE(static_cast<qint64>(paints.shown.size()), elapsed / ProgressBarCtrl::kRepaintIntervalMs + 2)
      << elapsed << " ms";
  EXPECT_LE(static_cast<int>(paints.shown.size()), bar->width() + 1);
  EXPECT_GE(paints.shown.size(), 3u) << "it still moves while the work goes on";
}

// Changes too small to move the fill by a pixel paint nothing, however slowly they come.
TEST_F(ProgressDialogTest, ChangesSmallerThanAPixelPaintNothing) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_parent));
  const std::unique_ptr<ProgressDialog> dialog = ShowProgressDialog(&m_parent, 1'000'000, QStringLiteral("Loading DataBase"));
  ProgressBarCtrl* bar = dialog->progressBar();
  bar->deltaPos(500'000);
  QTest::qWait(3 * ProgressBarCtrl::kRepaintIntervalMs);  // the half-full bar on the screen
  PaintRecorder paints(bar);
  for (int i = 0; i < 12; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ProgressBarCtrl::kRepaintIntervalMs + 2));
    bar->deltaPos(100);  // a ten-thousandth of the range: less than a pixel of any bar this size
  }
  ASSERT_LT(bar->width(), 800);
  EXPECT_TRUE(paints.shown.empty()) << paints.shown.size() << " paints";
  EXPECT_EQ(bar->position(), 501'200);
  // A change held back is shown once the event loop runs again.
  bar->deltaPos(100'000);
  bar->deltaPos(100'000);
  QTest::qWait(3 * ProgressBarCtrl::kRepaintIntervalMs);
  ASSERT_FALSE(paints.shown.empty());
  EXPECT_NEAR(paints.shown.back(), 0.7012, 1e-4);
}

TEST_F(ProgressDialogTest, TheSeamShowsTheDialogInItsWindowAndRemovesIt) {
  WidgetProgress progress(&m_parent);
  EXPECT_EQ(progress.dialog(), nullptr);
  progress.open("Unpacking Archive", 0, 1000);
  ASSERT_NE(progress.dialog(), nullptr);
  EXPECT_EQ(progress.dialog()->parentWidget(), &m_parent);
  EXPECT_EQ(progress.dialog()->captionLine()->text(), QStringLiteral("Unpacking Archive"));
  progress.advance(250);
  progress.advance(250);
  EXPECT_EQ(progress.dialog()->progressBar()->position(), 500);
  progress.advance(5000);
  EXPECT_EQ(progress.dialog()->progressBar()->position(), 1000);
  progress.close();
  EXPECT_EQ(progress.dialog(), nullptr);
  EXPECT_TRUE(m_parent.findChildren<ProgressDialog*>().isEmpty());
  progress.advance(1);  // after close: nothing to move, nothing breaks
}

TEST_F(ProgressDialogTest, OnlyAnOperationThatCanBeAbandonedGetsTheCancelButtonAndItsClickCancels) {
  int cancels = 0;
  for (const bool cancellable : {false, true}) {
    WidgetProgress progress(&m_parent);
    if (cancellable) {
      progress.setCancel([&cancels] { ++cancels; });
    }
    progress.open("Unpacking Archive", 0, 100);
    ProgressDialog* dialog = progress.dialog();
    ASSERT_NE(dialog, nullptr);
    QPushButton* cancel = dialog->cancelButton();
    if (!cancellable) {
      EXPECT_EQ(cancel, nullptr);
      continue;
    }
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Отмена"));
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_TRUE(dialog->rect().contains(cancel->geometry())) << "inside the dialog";
    EXPECT_GT(cancel->geometry().top(), dialog->progressBar()->geometry().bottom()) << "below the bar";
    const QPoint offCentre = dialog->geometry().center() - m_parent.rect().center();
    EXPECT_LE(std::abs(offCentre.x()), 1);
    EXPECT_LE(std::abs(offCentre.y()), 1);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
  }
}

TEST_F(ProgressDialogTest, ADialogLeftOpenGoesWithTheSeamOrWithItsParent) {
  {
    WidgetProgress progress(&m_parent);
    progress.open("Loading Text", 0, 10);
  }
  EXPECT_TRUE(m_parent.findChildren<ProgressDialog*>().isEmpty());
  auto parent = std::make_unique<QWidget>();
  WidgetProgress orphan(parent.get());
  orphan.open("Loading Text", 0, 10);
  parent.reset();
  orphan.advance(3);
  orphan.close();
  // A second open on a seam whose window is gone shows the dialog on its own.
  orphan.open("Loading Text", 0, 10);
  ASSERT_NE(orphan.dialog(), nullptr);
  EXPECT_EQ(orphan.dialog()->parentWidget(), nullptr);
}

}  // namespace

namespace {

// What the screen shows of a window, as the window system has it: only what was painted and
// flushed, since no event loop runs here.
QImage OnScreen(QWidget& window) { return window.screen()->grabWindow(window.winId()).toImage(); }

TEST(ProgressDialogPainting, TheDialogDrawsItselfWholeWithoutAnEventLoop) {
  // The three windows the long operations start in: the main window (unpacking an archive), the
  // book list (loading the catalogue) and a book's window (loading its text).
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  frame.OnBookList();
  auto* book = frame.CreateNewChild(new TargetChildFrame({}), WindowIconId::BookView);
  QWidget* parents[] = {&frame, frame.bookListFrame(), book};
  for (QWidget* parent : parents) {
    SCOPED_TRACE(parent->metaObject()->className());
    if (auto* child = qobject_cast<QMdiSubWindow*>(parent)) {
      frame.mdiArea()->setActiveSubWindow(child);
    }
    // The parent shows something else where the dialog will be: a colour of its own, on a
    // sibling below the dialog, so that the dialog does not inherit it.
    auto cover = std::make_unique<QWidget>(parent);
    QPalette marked = cover->palette();
    marked.setColor(QPalette::Window, Qt::red);
    cover->setPalette(marked);
    cover->setAutoFillBackground(true);
    cover->setGeometry(parent->rect());
    cover->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(OnScreen(*frame.window()).pixelColor(parent->mapTo(frame.window(), parent->rect().center())),
              QColor(Qt::red));

    WidgetProgress progress(parent);
    progress.open("Unpacking Archive", 0, 100);
    progress.advance(50);
    ProgressDialog* dialog = progress.dialog();
    ASSERT_NE(dialog, nullptr);

    const QImage screen = OnScreen(*frame.window());
    const QPoint origin = dialog->mapTo(frame.window(), QPoint(0, 0));
    const QColor panel = dialog->palette().color(QPalette::Window);
    // Points of the panel that no child covers: inside the frame's corners and between the lines.
    const QPoint panelPoints[] = {{8, 8}, {dialog->width() - 8, dialog->height() - 8}, {8, dialog->height() / 2}};
    for (const QPoint point : panelPoints) {
      EXPECT_EQ(screen.pixelColor(origin + point), panel) << point.x() << "," << point.y();
    }
    // The frame's outer line is drawn, in neither the parent's nor the panel's colour.
    const QColor edge = screen.pixelColor(origin + QPoint(0, dialog->height() / 2));
    EXPECT_NE(edge, QColor(Qt::red));
    EXPECT_NE(edge, panel);
    // The bar's filled half.
    const QRect bar = dialog->progressBar()->geometry();
    const QColor filled = screen.pixelColor(origin + bar.topLeft() + QPoint(bar.width() / 4, bar.height() / 2));
    EXPECT_NE(filled, panel);
    EXPECT_NE(filled, QColor(Qt::red));
  }
}

}  // namespace
