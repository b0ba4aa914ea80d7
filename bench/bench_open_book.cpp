// Opening a book as the reader does: CMainFrame::OpenBook of a catalogue row whose archive holds
// a 16 MB text, to the first painted frame at its stored last page; beside its parts alone, the
// extraction of the same archive and the serial layout of the same text.
#include "bench_application.h"
#include "bench_main_window.h"
#include "bench_book_text.h"
#include "ui_gap_meter.h"
#include "app/main_frame.h"
#include "catalogue/book_table.h"
#include "history/reading_history.h"
#include "platform/drive_table.h"
#include "platform/message_box.h"
#include "platform/progress.h"
#include "platform/settings_store.h"
#include "retrieval/book_extraction.h"
#include "support/one_book_library.h"
#include "support/recode.h"
#include "support/recorders.h"
#include "support/temp_dir.h"
#include "view/book_view.h"
#include "view/book_view_frame.h"
#include "view/line_layout.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// A disc in drive D holding one book of the given length, its catalogue and a main window with
// the book's last page stored in the reading history, as a reader who closed it there left it.
struct OpenBookSetting {
  TempDir library;
  BookTable table;
  MemorySettingsStore settings;
  MemorySettingsStore historyStore;
  ReadingHistory history{historyStore};
  DriveTable drives;
  std::unique_ptr<CMainFrame> frame;
  std::string archive;
  int lastLine = 0;
  int lastChar = 0;
  bool ready = false;

  explicit OpenBookSetting(std::size_t length) {
    EnsureApplication();
    const std::optional<std::string> oem = Recode(*BookText(length), "CP1251", "CP866");
    if (!oem) {
      return;
    }
    archive = WriteOneBookLibrary(library.path(), std::vector<std::uint8_t>(oem->begin(), oem->end()));
    const std::string catalogue = library.file("textsr.dbf");
    RecordingMessageBox messages;
    CatalogueLoadListener listener;
    if (!table.load(catalogue.c_str(), messages, listener)) {
      return;
    }
    drives.assign('D', library.file("disc"), DriveType::CdRom);
    // No book list window: the book opens from its row as the list would open it.
    frame = ShowMainWindow(settings, table, history, drives);
    // Read to the end once and closed there: the history holds the last page.
    CBookViewFrame* book = open();
    if (book == nullptr) {
      return;
    }
    book->view()->ScrollToLine(book->view()->lineCount());
    lastLine = book->view()->firstVisibleLine();
    lastChar = book->view()->firstVisibleChar();
    const int lastFileChar = book->view()->fileOffsetOf(lastChar);
    close(book);
    ready = history.lookup(0) == lastLine && history.lookupFirstVisibleChar(0) == lastFileChar;
  }

  CBookViewFrame* open() {
    const std::size_t before = frame->openBookList().size();
    if (!frame->OpenBook(table[0]) || frame->openBookList().size() != before + 1) {
      return nullptr;
    }
    return frame->openBookList().back().frame;
  }

  static void close(CBookViewFrame* book) {
    book->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

// Kept to the end of the process, as the application is: a main window destroyed among the
// exit's static destructors meets Qt's accessibility already gone, and the run ended in a crash.
OpenBookSetting& Setting(std::size_t length) {
  static OpenBookSetting* const setting = new OpenBookSetting(length);
  return *setting;
}

void BM_OpenBookEndToEnd(benchmark::State& state) {
  OpenBookSetting& setting = Setting(static_cast<std::size_t>(state.range(0)));
  if (!setting.ready) {
    state.SkipWithError("the book could not be set up");
    return;
  }
  long long atLastPage = 0;
  for (auto _ : state) {
    CBookViewFrame* book = setting.open();
    if (book == nullptr) {
      state.SkipWithError("the book did not open");
      return;
    }
    book->view()->viewport()->repaint();
    state.PauseTiming();
    atLastPage += book->view()->firstVisibleChar() == setting.lastChar ? 1 : 0;
    OpenBookSetting::close(book);
    state.ResumeTiming();
  }
  if (atLastPage != state.iterations()) {
    state.SkipWithError("the book did not open at its last page");
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The same opening with the window thread's event loop watched: the largest stretch in which it
// handled no event, from the command to the painted book, beside the opening's own time.
void BM_OpenBookUiGap(benchmark::State& state) {
  OpenBookSetting& setting = Setting(static_cast<std::size_t>(state.range(0)));
  if (!setting.ready) {
    state.SkipWithError("the book could not be set up");
    return;
  }
  UiGapMeter meter;
  double largest = 0;
  for (auto _ : state) {
    meter.start();
    CBookViewFrame* book = setting.open();
    if (book == nullptr) {
      state.SkipWithError("the book did not open");
      return;
    }
    book->view()->viewport()->repaint();
    largest = std::max(largest, meter.stop());
    state.PauseTiming();
    OpenBookSetting::close(book);
    state.ResumeTiming();
  }
  state.counters["largest_gap_ms"] = largest;
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The first part alone: the archive to the text in memory.
void BM_OpenBookExtractionAlone(benchmark::State& state) {
  OpenBookSetting& setting = Setting(static_cast<std::size_t>(state.range(0)));
  if (!setting.ready) {
    state.SkipWithError("the book could not be set up");
    return;
  }
  const BookArchiveLocation archive{setting.archive, setting.archive, setting.archive};
  RecordingMessageBox messages;
  NoProgress progress;
  for (auto _ : state) {
    const std::optional<std::string> text = ExtractBookText(archive, messages, progress);
    if (!text) {
      state.SkipWithError("the extraction failed");
      return;
    }
    benchmark::DoNotOptimize(text->data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The second part alone: the whole text wrapped serially at the book window's width.
void BM_OpenBookLayoutAlone(benchmark::State& state) {
  OpenBookSetting& setting = Setting(static_cast<std::size_t>(state.range(0)));
  if (!setting.ready) {
    state.SkipWithError("the book could not be set up");
    return;
  }
  CBookViewFrame* book = setting.open();
  if (book == nullptr) {
    state.SkipWithError("the book did not open");
    return;
  }
  const CBookView* view = book->view();
  const AdvanceTable table(view->textFont());
  const std::int64_t width =
      static_cast<std::int64_t>(view->viewport()->width() - 2 * CBookView::kMargin) * AdvanceTable::kUnitsPerPixel;
  const std::string text(view->text());
  OpenBookSetting::close(book);
  LineLayout layout;
  for (auto _ : state) {
    layout.layOut(text, table, width);
    benchmark::DoNotOptimize(layout.lineCount());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_OpenBookEndToEnd)->Arg(16'777'215)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenBookUiGap)->Arg(16'777'215)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenBookExtractionAlone)->Arg(16'777'215)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenBookLayoutAlone)->Arg(16'777'215)->Unit(benchmark::kMillisecond)->UseRealTime();
