// The book view beside QTextEdit on the same text: opening a book at its last line, a font
// change that keeps the reading position, and one Page Down with its repaint.
#include "bench_application.h"
#include "ui_base/log_font.h"
#include "platform/codepage.h"
#include "platform/progress.h"
#include "view/book_view.h"
#include "view/book_view_frame.h"
#include "view/char_format.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QWindow>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kViewWidth = 800;
constexpr int kViewHeight = 600;

// A book-like code page 1251 text: Russian words of 1 to 12 letters, punctuation now and then,
// paragraphs of about 80 words ending with CR LF.
std::shared_ptr<const std::string> BookText(std::size_t length) {
  static std::map<std::size_t, std::shared_ptr<const std::string>> made;
  auto& text = made[length];
  if (text) {
    return text;
  }
  const std::string letters = Utf8ToAnsi("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
  std::mt19937 random(1837);
  std::uniform_int_distribution<int> wordLength(1, 12);
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  std::uniform_int_distribution<int> ending(0, 99);
  auto built = std::make_shared<std::string>();
  built->reserve(length + 16);
  while (built->size() < length) {
    for (int i = wordLength(random); i > 0; --i) {
      built->push_back(letters[letter(random)]);
    }
    const int end = ending(random);
    built->append(end < 1 ? ".\r\n" : end < 8 ? ", " : end < 12 ? ". " : " ");
  }
  built->resize(length);
  text = built;
  return text;
}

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
  frame->view()->ApplyViewFont(DefaultViewFont(), 0);
  WaitUntilExposed(frame.get());
  return frame;
}

std::unique_ptr<QTextEdit> ShownTextEdit() {
  auto edit = std::make_unique<QTextEdit>();
  edit->setReadOnly(true);
  edit->setFont(FontFromCharFormat(CharFormatFromLogFont(DefaultViewFont(), 0, edit->logicalDpiY())));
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
  LOGFONT larger = DefaultViewFont();
  larger.lfHeight = 20;
  bool toLarger = true;
  int keptTop = 0;
  for (auto _ : state) {
    const int topChar = view->lineIndex(view->firstVisibleLine());
    view->ApplyViewFont(toLarger ? larger : DefaultViewFont(), 0);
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

}  // namespace

// QTextEdit takes seconds on the 16M text: one run, three times, for the median.
void OneRunThreeTimes(benchmark::internal::Benchmark* benchmark) { benchmark->Iterations(1)->Repetitions(3); }

BENCHMARK(BM_BookViewOpen)->Arg(CBookView::kTextLimit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QTextEditOpen)->Arg(CBookView::kTextLimit)->Apply(OneRunThreeTimes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BookViewApplyFont)->Arg(CBookView::kTextLimit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QTextEditApplyFont)
    ->Arg(CBookView::kTextLimit)
    ->Apply(OneRunThreeTimes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BookViewPageDown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QTextEditPageDown)->Unit(benchmark::kMillisecond)->UseRealTime();
