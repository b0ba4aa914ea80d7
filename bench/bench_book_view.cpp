// The book view beside QTextEdit on the same text: opening a book at its last line, a font
// change that keeps the reading position, and one Page Down with its repaint; a width change to
// its first painted frame beside the serial layout of the whole text; the line layout on one
// thread and on every core, of paragraphs and of a DOS text's own lines, and with the
// paragraphs' widths measured before.
#include "bench_application.h"
#include "bench_book_text.h"
#include "ui_base/view_settings.h"
#include "platform/codepage.h"
#include "platform/progress.h"
#include "reading/hyphenation.h"
#include "view/book_view.h"
#include "view/book_view_frame.h"
#include "view/display_text.h"
#include "view/line_layout.h"
#include "view/paragraph_fill.h"
#include "view/paragraph_widths.h"
#include "view/parallel_line_layout.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QElapsedTimer>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kViewWidth = 800;
constexpr int kViewHeight = 600;

// Painting reaches a window only once the platform has exposed it.
void WaitUntilExposed(QWidget* widget) {
  for (int round = 0; round < 1000 && !(widget->windowHandle() && widget->windowHandle()->isExposed()); ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  QCoreApplication::processEvents();
}

// A shown frame whose view is 800 x 600.
std::unique_ptr<CBookViewFrame> ShownFrame() {
  auto frame = std::make_unique<CBookViewFrame>();
  frame->resize(kViewWidth, kViewHeight);
  frame->show();
  const QSize view = frame->view()->size();
  frame->resize(kViewWidth * 2 - view.width(), kViewHeight * 2 - view.height());
  const ViewSettings defaults;
  frame->view()->ApplyViewFont(defaults.viewFont, defaults.viewFontColor);
  WaitUntilExposed(frame.get());
  return frame;
}

std::unique_ptr<QTextEdit> ShownTextEdit() {
  auto edit = std::make_unique<QTextEdit>();
  edit->setReadOnly(true);
  edit->setFont(CBookView().textFont());
  edit->resize(kViewWidth, kViewHeight);
  edit->show();
  WaitUntilExposed(edit.get());
  return edit;
}

// Lays the whole document out and shows its end.
void LayOutToTheEnd(QTextEdit& edit) {
  QTextDocument* document = edit.document();
  benchmark::DoNotOptimize(document->documentLayout()->blockBoundingRect(document->lastBlock()));
  edit.moveCursor(QTextCursor::End);
  edit.ensureCursorVisible();
  benchmark::DoNotOptimize(document->documentLayout()->documentSize());
}

// Counts the paint events that reach a widget, so that a figure without painting shows.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  long long paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint ? 1 : 0;
    return false;
  }
};

void SendKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(widget, &release);
}

void BM_BookViewOpen(benchmark::State& state) {
  EnsureApplication();
  const auto text = BookText(static_cast<std::size_t>(state.range(0)));
  auto frame = ShownFrame();
  NoProgress progress;
  for (auto _ : state) {
    frame->LoadText(text, progress);
    frame->view()->ScrollToLine(frame->view()->lineCount() - 1);
    benchmark::DoNotOptimize(frame->view()->firstVisibleLine());
  }
  state.counters["lines"] = frame->view()->lineCount();
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_QTextEditOpen(benchmark::State& state) {
  EnsureApplication();
  const QString text = AnsiToQString(*BookText(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    state.PauseTiming();
    auto edit = ShownTextEdit();
    state.ResumeTiming();
    edit->setPlainText(text);
    LayOutToTheEnd(*edit);
    state.PauseTiming();
    edit.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BookViewApplyFont(benchmark::State& state) {
  EnsureApplication();
  auto frame = ShownFrame();
  NoProgress progress;
  frame->LoadText(BookText(static_cast<std::size_t>(state.range(0))), progress);
  CBookView* view = frame->view();
  view->ScrollToLine(view->lineCount() / 2);
  const ViewSettings defaults;
  QFont larger = defaults.viewFont;
  larger.setPointSizeF(15);  // 20 pixels at 96 dots per inch
  bool toLarger = true;
  int keptTop = 0;
  for (auto _ : state) {
    const int topChar = view->lineIndex(view->firstVisibleLine());
    view->ApplyViewFont(toLarger ? larger : defaults.viewFont, defaults.viewFontColor);
    toLarger = !toLarger;
    const int top = view->firstVisibleLine();
    keptTop += view->lineIndex(top) <= topChar && topChar < view->lineIndex(top + 1) ? 1 : 0;
  }
  if (keptTop != state.iterations()) {
    state.SkipWithError("the text at the top moved");
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_QTextEditApplyFont(benchmark::State& state) {
  EnsureApplication();
  auto edit = ShownTextEdit();
  edit->setPlainText(AnsiToQString(*BookText(static_cast<std::size_t>(state.range(0)))));
  LayOutToTheEnd(*edit);
  QFont larger = edit->font();
  larger.setPointSizeF(larger.pointSizeF() * 1.25);
  const QFont smaller = edit->font();
  bool toLarger = true;
  for (auto _ : state) {
    edit->setFont(toLarger ? larger : smaller);
    toLarger = !toLarger;
    LayOutToTheEnd(*edit);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BookViewPageDown(benchmark::State& state) {
  EnsureApplication();
  auto frame = ShownFrame();
  NoProgress progress;
  frame->LoadText(BookText(CBookView::kTextLimit), progress);
  CBookView* view = frame->view();
  view->setFocus();
  PaintCounter counter(view->viewport());
  long long pages = 0;
  for (auto _ : state) {
    if (view->firstVisibleLine() >= view->lineCount() - view->linesPerPage()) {
      state.PauseTiming();
      SendKey(view, Qt::Key_Home, Qt::ControlModifier);
      state.ResumeTiming();
    }
    const int before = view->firstVisibleLine();
    SendKey(view, Qt::Key_PageDown);
    view->viewport()->repaint();
    pages += view->firstVisibleLine() > before ? 1 : 0;
  }
  state.counters["paints"] = benchmark::Counter(static_cast<double>(counter.paints), benchmark::Counter::kAvgIterations);
  state.counters["pages"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kAvgIterations);
}

void BM_QTextEditPageDown(benchmark::State& state) {
  EnsureApplication();
  // Loaded once, as the load takes seconds, and kept to the end like the application.
  static QTextEdit* edit = nullptr;
  if (edit == nullptr) {
    edit = ShownTextEdit().release();
    edit->setPlainText(AnsiToQString(*BookText(CBookView::kTextLimit)));
    LayOutToTheEnd(*edit);
  }
  edit->moveCursor(QTextCursor::Start);
  edit->setFocus();
  QScrollBar* bar = edit->verticalScrollBar();
  PaintCounter counter(edit->viewport());
  for (auto _ : state) {
    if (bar->value() >= bar->maximum()) {
      state.PauseTiming();
      edit->moveCursor(QTextCursor::Start);
      state.ResumeTiming();
    }
    SendKey(edit, Qt::Key_PageDown);
    edit->viewport()->repaint();
  }
  state.counters["paints"] = benchmark::Counter(static_cast<double>(counter.paints), benchmark::Counter::kAvgIterations);
}

// A width change of a shown book to its first painted frame: the window alternates between two
// widths, the text at the top stays. The lines of the whole text are counted after the paint;
// "settled" is the time to that count, which is not in the figure and is waited for outside it.
void BM_BookViewResize(benchmark::State& state) {
  EnsureApplication();
  auto frame = ShownFrame();
  NoProgress progress;
  frame->LoadText(BookText(static_cast<std::size_t>(state.range(0))), progress);
  CBookView* view = frame->view();
  view->ScrollToLine(view->lineCount() / 2);
  const QSize wide = frame->size();
  const QSize narrow(wide.width() - 160, wide.height());
  bool toNarrow = true;
  PaintCounter counter(view->viewport());
  double settledMs = 0;
  long long keptTop = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const int topChar = view->firstVisibleChar();
    frame->resize(toNarrow ? narrow : wide);
    QCoreApplication::processEvents();
    view->viewport()->repaint();
    state.PauseTiming();
    toNarrow = !toNarrow;
    const int top = view->firstVisibleLine();  // waits for the whole table
    settledMs += static_cast<double>(clock.nsecsElapsed()) / 1e6;
    keptTop += view->lineIndex(top) <= topChar && topChar < view->lineIndex(top + 1) ? 1 : 0;
    state.ResumeTiming();
  }
  if (keptTop != state.iterations()) {
    state.SkipWithError("the text at the top moved");
  }
  state.counters["settled_ms"] = benchmark::Counter(settledMs, benchmark::Counter::kAvgIterations);
  state.counters["paints"] = benchmark::Counter(static_cast<double>(counter.paints), benchmark::Counter::kAvgIterations);
}

// The wrap width of the view in the benchmarks' window, and the table of its default font.
struct ViewWrap {
  std::int64_t width;
  AdvanceTable table;
};

const ViewWrap& TheViewWrap() {
  static const ViewWrap wrap = [] {
    EnsureApplication();
    auto frame = ShownFrame();
    return ViewWrap{static_cast<std::int64_t>(frame->view()->viewport()->width() - 2 * CBookView::kMargin) *
                        AdvanceTable::kUnitsPerPixel,
                    AdvanceTable(frame->view()->textFont())};
  }();
  return wrap;
}

// The whole text wrapped serially, as every resize and font change did before the page came first.
void BM_LineLayoutSerial(benchmark::State& state) {
  const auto text = BookText(static_cast<std::size_t>(state.range(0)));
  const ViewWrap& wrap = TheViewWrap();
  LineLayout layout;
  for (auto _ : state) {
    layout.layOut(*text, wrap.table, wrap.width);
    benchmark::DoNotOptimize(layout.lineCount());
  }
  state.counters["lines"] = layout.lineCount();
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The same on a given number of threads (0: every core this process may use).
void BM_LineLayout(benchmark::State& state) {
  const auto text = BookText(static_cast<std::size_t>(state.range(0)));
  const ViewWrap& wrap = TheViewWrap();
  const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : LayoutThreadCount();
  LineLayout layout;
  for (auto _ : state) {
    LayOutInParallel(layout, *text, wrap.table, wrap.width, threads);
    benchmark::DoNotOptimize(layout.lineCount());
  }
  state.counters["lines"] = layout.lineCount();
  state.counters["threads"] = threads;
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A DOS text's own lines (hard-wrapped at 72 columns, as "as in the file" shows them), narrower
// than the window, on a given number of threads (0: every core).
void BM_LineLayoutFileLines(benchmark::State& state) {
  const std::string& text = WrappedBook();
  const ViewWrap& wrap = TheViewWrap();
  const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : LayoutThreadCount();
  LineLayout layout;
  for (auto _ : state) {
    LayOutInParallel(layout, text, wrap.table, wrap.width, threads);
    benchmark::DoNotOptimize(layout.lineCount());
  }
  state.counters["lines"] = layout.lineCount();
  state.counters["threads"] = threads;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// The same lines with every line's width measured before, as after a paint in that font: a new
// width places each line that fits by a comparison.
void BM_LineLayoutMeasuredFileLines(benchmark::State& state) {
  const std::string& text = WrappedBook();
  const ViewWrap& wrap = TheViewWrap();
  const ParagraphWidths widths(text, wrap.table, LayoutThreadCount());
  // Every core (0): as many as the view takes for them.
  const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0))
                                         : LayoutThreadsWorthIt(&widths, text.size(), wrap.width, LayoutThreadCount());
  LineLayout layout;
  for (auto _ : state) {
    LayOutInParallel(layout, text, wrap.table, wrap.width, threads, nullptr, kMinLayoutPiece, nullptr, &widths);
    benchmark::DoNotOptimize(layout.lineCount());
  }
  state.counters["lines"] = layout.lineCount();
  state.counters["threads"] = threads;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// The paragraphs of the 16 MB hard-wrapped book as the view shows them, wrapped plain (0) and
// justified with hyphenation (1), on a given number of threads (0: every core).
void BM_LineLayoutParagraphs(benchmark::State& state) {
  static const DisplayText display = ParagraphDisplay(WrappedBook());
  if (display.sameAsFile()) {
    state.SkipWithError("the book shows as its file");
    return;
  }
  const std::string_view text = display.text();
  const ViewWrap& wrap = TheViewWrap();
  const bool justified = state.range(0) != 0;
  const std::shared_ptr<const Hyphenation> hyphenation = Hyphenation::russian();
  if (justified && hyphenation == nullptr) {
    state.SkipWithError("no hyphenation patterns");
    return;
  }
  const ParagraphFill fill(display, PageCharacters(TextCodePage::Windows1251), hyphenation);
  const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : LayoutThreadCount();
  LineLayout layout;
  for (auto _ : state) {
    LayOutInParallel(layout, text, wrap.table, wrap.width, threads, nullptr, kMinLayoutPiece,
                     justified ? &fill : nullptr);
    benchmark::DoNotOptimize(layout.lineCount());
  }
  int hyphenated = 0;
  for (int line = 0; line < layout.lineCount(); ++line) {
    hyphenated += layout.hyphenated(line);
  }
  state.counters["lines"] = layout.lineCount();
  state.counters["hyphenated"] = hyphenated;
  state.counters["threads"] = threads;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// The headings of the 16 MB hard-wrapped book for its contents: the file laid out for them (0), or
// taken from the paragraph display that the view shows it in (1).
void BM_BookHeadings(benchmark::State& state) {
  const std::string& file = WrappedBook();
  const CharacterTable& characters = PageCharacters(TextCodePage::Windows1251);
  static const DisplayText display = ParagraphDisplay(file, characters);
  if (display.sameAsFile()) {
    state.SkipWithError("the book shows as its file");
    return;
  }
  const bool fromDisplay = state.range(0) != 0;
  std::size_t headings = 0;
  for (auto _ : state) {
    headings = (fromDisplay ? HeadingsOf(display, file) : FindBookHeadings(file, characters)).size();
    benchmark::DoNotOptimize(headings);
  }
  state.counters["headings"] = static_cast<double>(headings);
}


// The paragraphs of the 16 MB hard-wrapped book laid out at the view's width with their widths
// measured before (1), as a new width lays them out once they are kept, or without (0), on a
// given number of threads (0: every core); and the measurement itself, which runs after a paint.
void BM_LineLayoutMeasuredParagraphs(benchmark::State& state) {
  static const DisplayText display = ParagraphDisplay(WrappedBook());
  const std::string_view text = display.sameAsFile() ? std::string_view(WrappedBook()) : display.text();
  const ViewWrap& wrap = TheViewWrap();
  const ParagraphWidths widths(text, wrap.table, LayoutThreadCount());
  const bool measured = state.range(0) != 0;
  const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : LayoutThreadCount();
  LineLayout layout;
  for (auto _ : state) {
    LayOutInParallel(layout, text, wrap.table, wrap.width, threads, nullptr, kMinLayoutPiece, nullptr,
                     measured ? &widths : nullptr);
    benchmark::DoNotOptimize(layout.lineCount());
  }
  state.counters["lines"] = layout.lineCount();
  state.counters["fitted_share"] = static_cast<double>(layout.fittedChars()) / static_cast<double>(text.size());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_MeasureParagraphWidths(benchmark::State& state) {
  static const DisplayText display = ParagraphDisplay(WrappedBook());
  const std::string_view text = display.sameAsFile() ? std::string_view(WrappedBook()) : display.text();
  const ViewWrap& wrap = TheViewWrap();
  for (auto _ : state) {
    const ParagraphWidths widths(text, wrap.table, LayoutThreadCount());
    benchmark::DoNotOptimize(widths.count());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

}  // namespace

// QTextEdit takes seconds on the 16M text: one run, three times, for the median.
void OneRunThreeTimes(benchmark::internal::Benchmark* benchmark) { benchmark->Iterations(1)->Repetitions(3); }
// A flag off and on, on one thread and then on a thread per processor.
void BothWaysByThreads(benchmark::internal::Benchmark* benchmark) {
  benchmark->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0});
}

BENCHMARK(BM_BookViewOpen)->Arg(CBookView::kTextLimit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QTextEditOpen)->Arg(CBookView::kTextLimit)->Apply(OneRunThreeTimes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BookViewApplyFont)->Arg(CBookView::kTextLimit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QTextEditApplyFont)
    ->Arg(CBookView::kTextLimit)
    ->Apply(OneRunThreeTimes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BookViewPageDown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BookViewResize)->Arg(CBookView::kTextLimit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LineLayoutSerial)->Arg(CBookView::kTextLimit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LineLayout)
    ->Args({CBookView::kTextLimit, 1})
    ->Args({CBookView::kTextLimit, 2})
    ->Args({CBookView::kTextLimit, 0})
    ->ArgNames({"", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LineLayoutFileLines)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LineLayoutMeasuredFileLines)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QTextEditPageDown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LineLayoutParagraphs)
    ->Apply(BothWaysByThreads)
    ->ArgNames({"justified", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BookHeadings)->Arg(0)->Arg(1)->ArgName("fromDisplay")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LineLayoutMeasuredParagraphs)
    ->Apply(BothWaysByThreads)
    ->ArgNames({"measured", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MeasureParagraphWidths)->Unit(benchmark::kMillisecond)->UseRealTime();
