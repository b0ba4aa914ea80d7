// The catalogue of a million records loaded into the book list window as the program loads it:
// on the work pool behind its progress dialog, with the window thread's event loop watched. The
// largest stretch in which it handled no event stands beside the load's own time, and what the
// load and the first paint added to the process's own memory beside the file's size.
#include "app/long_operation.h"
#include "bench_application.h"
#include "catalogue/book_table.h"
#include "lists/book_list_ctrl.h"
#include "lists/book_list_frame.h"
#include "platform/settings_store.h"
#include "process_memory.h"
#include "support/synthetic_catalogue.h"
#include "ui_gap_meter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMdiArea>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

void BM_CatalogueLoadUiGap(benchmark::State& state) {
  EnsureApplication();
  const std::string& path = SyntheticCatalogue(state.range(0));
  if (path.empty()) {
    state.SkipWithError("make-catalogue could not write the catalogue");
    return;
  }
  MemorySettingsStore settings;
  QMdiArea area;
  area.resize(1024, 768);
  area.show();
  for (int round = 0; round < 1000 && !(area.windowHandle() && area.windowHandle()->isExposed()); ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  UiGapMeter meter;
  double largest = 0;
  double anonymous = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto table = std::make_unique<BookTable>();
    auto* bookList = new CBookListFrame(settings);
    area.addSubWindow(bookList);
    bookList->show();
    QCoreApplication::processEvents();
    const double anonymousBefore = AnonymousMegabytes();
    state.ResumeTiming();

    meter.start();
    {
      LongOperation loading(bookList, &bookList->list());
      if (bookList->list().LoadCatalogue(*table, loading, path.c_str()) != 1 ||
          bookList->list().itemCount() != state.range(0)) {
        state.SkipWithError("the catalogue did not load whole");
        return;
      }
    }
    bookList->list().viewport()->repaint();
    largest = std::max(largest, meter.stop());

    state.PauseTiming();
    anonymous = std::max(anonymous, AnonymousMegabytes() - anonymousBefore);
    delete bookList;
    table.reset();
    state.ResumeTiming();
  }
  state.counters["largest_gap_ms"] = largest;
  const double fileMegabytes = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  state.counters["anon_MB"] = anonymous;
  state.counters["anon_per_file"] = anonymous / fileMegabytes;
}

}  // namespace

BENCHMARK(BM_CatalogueLoadUiGap)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
