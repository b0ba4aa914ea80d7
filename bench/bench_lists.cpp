// The book list on a catalogue of a million records: one header click (title, size), a sort by
// three keys, the list's load, a find that finds nothing and the quick filter's keystrokes, each
// beside a baseline over the same data in the same run.
#include "bench_application.h"
#include "catalogue/book_table.h"
#include "lists/book_list_columns.h"
#include "lists/book_list_ctrl.h"
#include "lists/list_row_model.h"
#include "lists/row_text_search.h"
#include "platform/codepage.h"
#include "platform/progress.h"
#include "platform/settings_store.h"
#include "support/recorders.h"
#include "support/synthetic_catalogue.h"

#include "ui_base/long_operation_runner.h"

#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kTitle = 0;
constexpr int kAuthor = 1;
constexpr int kSize = 3;

// A book list of the synthetic catalogue, loaded once for all the benchmarks that only read it.
struct LoadedBookList {
  explicit LoadedBookList(std::int64_t records) {
    EnsureApplication();
    list = std::make_unique<CBookListCtrl>(settings);
    list->SetKeyName(CBookListCtrl::kKeyName);
    list->InsertColumns(BookListColumns);
    list->resize(900, 600);
    RecordingMessageBox messages;
    NoProgress progress;
    const std::string& path = SyntheticCatalogue(records);
    InPlaceOperation operation(messages, progress);
    loaded = !path.empty() && list->LoadCatalogue(table, operation, path.c_str()) == 1;
  }
  // Back to the state after the load: file order, no sort, and no sort keys read yet, so that
  // every measured click pays for reading its column as the user's first click does.
  void resetOrder() {
    const auto count = static_cast<std::int32_t>(list->itemCount());
    list->deleteAllItems();
    list->rowModel().beginAppend(static_cast<std::size_t>(count));
    for (std::int32_t record = 0; record < count; ++record) {
      list->rowModel().append(record);
    }
    list->rowModel().endAppend();
    list->ClearSortColumns();
  }

  MemorySettingsStore settings;
  BookTable table;
  std::unique_ptr<CBookListCtrl> list;
  bool loaded = false;
};

// Never destroyed: its widgets must not outlive the application at exit.
LoadedBookList& BookListOf(std::int64_t records) {
  static LoadedBookList* const loaded = new LoadedBookList(records);
  return *loaded;
}

#define REQUIRE_LOADED(books)                                     \
  if (!(books).loaded) {                                          \
    state.SkipWithError("the synthetic catalogue did not load"); \
    return;                                                       \
  }

void BM_SortByColumn(benchmark::State& state, int column) {
  LoadedBookList& books = BookListOf(state.range(0));
  REQUIRE_LOADED(books);
  for (auto _ : state) {
    state.PauseTiming();
    books.resetOrder();
    state.ResumeTiming();
    books.list->SortByColumn(column, false);
  }
}

void BM_SortThreeKeys(benchmark::State& state) {
  LoadedBookList& books = BookListOf(state.range(0));
  REQUIRE_LOADED(books);
  for (auto _ : state) {
    state.PauseTiming();
    books.resetOrder();
    state.ResumeTiming();
    books.list->SortByColumn(kAuthor, false);
    books.list->SortByColumn(kTitle, true);
    books.list->SortByColumn(kSize, true);
  }
}

// Baseline: the standard stable sort of the same keys, in file order, with the plain order.
void BM_StdStableSort(benchmark::State& state, int column) {
  LoadedBookList& books = BookListOf(state.range(0));
  REQUIRE_LOADED(books);
  const int count = books.list->itemCount();
  std::vector<std::string_view> texts;
  std::vector<int> values;
  for (int row = 0; row < count; ++row) {
    const BookRecord& book = books.table[row];
    texts.push_back(column == kSize ? book.sizeText() : book.title());
    values.push_back(book.size);
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string_view> textKeys = texts;
    std::vector<int> valueKeys = values;
    state.ResumeTiming();
    if (column == kSize) {
      std::stable_sort(valueKeys.begin(), valueKeys.end(), std::greater<>());
      benchmark::DoNotOptimize(valueKeys.data());
    } else {
      std::stable_sort(textKeys.begin(), textKeys.end(), std::greater<>());
      benchmark::DoNotOptimize(textKeys.data());
    }
  }
}

// Baseline: Qt's sorting proxy over a model that holds the same column ready as QVariants.
class ColumnModel final : public QAbstractListModel {
 public:
  explicit ColumnModel(std::vector<QVariant> values) : m_values(std::move(values)) {}
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_values.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    return role == Qt::DisplayRole ? m_values[static_cast<std::size_t>(index.row())] : QVariant();
  }

 private:
  std::vector<QVariant> m_values;
};

void BM_ProxyModelSort(benchmark::State& state, int column) {
  LoadedBookList& books = BookListOf(state.range(0));
  REQUIRE_LOADED(books);
  std::vector<QVariant> values;
  for (int row = 0; row < books.list->itemCount(); ++row) {
    const BookRecord& book = books.table[row];
    values.push_back(column == kSize ? QVariant(book.size) : QVariant(AnsiToQString(book.title())));
  }
  ColumnModel source(std::move(values));
  for (auto _ : state) {
    state.PauseTiming();
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    state.ResumeTiming();
    proxy.sort(0, Qt::DescendingOrder);
    benchmark::DoNotOptimize(proxy.rowCount());
    state.PauseTiming();
    proxy.setSourceModel(nullptr);
    state.ResumeTiming();
  }
}

void BM_BookListLoad(benchmark::State& state) {
  EnsureApplication();
  const std::string& path = SyntheticCatalogue(state.range(0));
  if (path.empty()) {
    state.SkipWithError("make-catalogue could not write the catalogue");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    MemorySettingsStore settings;
    auto table = std::make_unique<BookTable>();
    auto list = std::make_unique<CBookListCtrl>(settings);
    list->SetKeyName(CBookListCtrl::kKeyName);
    list->InsertColumns(BookListColumns);
    RecordingMessageBox messages;
    NoProgress progress;
    InPlaceOperation operation(messages, progress);
    state.ResumeTiming();

    if (list->LoadCatalogue(*table, operation, path.c_str()) != 1 ||
        list->itemCount() != state.range(0)) {
      state.SkipWithError("the catalogue did not load whole");
      return;
    }

    state.PauseTiming();
    list.reset();
    table.reset();
    state.ResumeTiming();
  }
}

// A text that stands in no cell: the search goes all the way round.
constexpr std::string_view kAbsent = "\xFD\xFE\xFF";

void BM_FindNoMatch(benchmark::State& state) {
  LoadedBookList& books = BookListOf(state.range(0));
  REQUIRE_LOADED(books);
  books.resetOrder();
  for (auto _ : state) {
    const int row = FindRowContaining(books.list->rowModel(), books.list->GetColumnCount(), 0, kAbsent, false, true);
    if (row != -1) {
      state.SkipWithError("the absent text was found");
      return;
    }
  }
}

// Baseline: memmem over the bytes of all the list's cells laid end to end.
void BM_MemmemNoMatch(benchmark::State& state) {
  LoadedBookList& books = BookListOf(state.range(0));
  REQUIRE_LOADED(books);
  std::string bytes;
  const ListRowModel& rows = books.list->rowModel();
  for (int row = 0; row < rows.itemCount(); ++row) {
    for (int column = 0; column < books.list->GetColumnCount(); ++column) {
      bytes += rows.itemText(row, column);
      bytes += '\0';
    }
  }
  for (auto _ : state) {
    const void* found = ::memmem(bytes.data(), bytes.size(), kAbsent.data(), kAbsent.size());
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// One keystroke of the quick filter: the field goes from one text to the next, and the list
// shows the rows that hold the words, the selected book kept where it is still there.
void BM_FilterKeystroke(benchmark::State& state, const char* from, const char* to) {
  LoadedBookList& books = BookListOf(state.range(0));
  REQUIRE_LOADED(books);
  books.resetOrder();
  const QString before = QString::fromUtf8(from);
  const QString after = QString::fromUtf8(to);
  for (auto _ : state) {
    state.PauseTiming();
    books.list->setFilterText(before);
    state.ResumeTiming();
    books.list->setFilterText(after);
  }
  state.counters["rows_shown"] = books.list->itemCount();
  books.list->setFilterText(QString());
}

#define LIST_BENCHMARK(...) \
  __VA_ARGS__->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)

LIST_BENCHMARK(BENCHMARK_CAPTURE(BM_SortByColumn, title, kTitle));
LIST_BENCHMARK(BENCHMARK_CAPTURE(BM_StdStableSort, title, kTitle));
LIST_BENCHMARK(BENCHMARK_CAPTURE(BM_ProxyModelSort, title, kTitle)->Iterations(1));
LIST_BENCHMARK(BENCHMARK_CAPTURE(BM_SortByColumn, size, kSize));
LIST_BENCHMARK(BENCHMARK_CAPTURE(BM_StdStableSort, size, kSize));
LIST_BENCHMARK(BENCHMARK_CAPTURE(BM_ProxyModelSort, size, kSize)->Iterations(1));
LIST_BENCHMARK(BENCHMARK(BM_SortThreeKeys));
LIST_BENCHMARK(BENCHMARK(BM_BookListLoad));
LIST_BENCHMARK(BENCHMARK(BM_FindNoMatch));
LIST_BENCHMARK(BENCHMARK(BM_MemmemNoMatch));
// The first letter shows the most rows; a letter typed on looks only at the rows shown; a word
// that nothing holds, one with ё and two words look at every row; Esc shows them all again.
LIST_BENCHMARK(BENCHMARK_CAPTURE(BM_FilterKeystroke, first_letter, "", "т"));
LIST_BENCHMARK(BENCHMARK_CAPTURE(BM_FilterKeystroke, typed_on, "толсто", "толстой"));
LIST_BENCHMARK(BENCHMARK_CAPTURE(BM_FilterKeystroke, no_match, "", "эюя"));
LIST_BENCHMARK(BENCHMARK_CAPTURE(BM_FilterKeystroke, word_with_yo, "", "тёмные"));
LIST_BENCHMARK(BENCHMARK_CAPTURE(BM_FilterKeystroke, two_words, "", "аллеи толстой"));
LIST_BENCHMARK(BENCHMARK_CAPTURE(BM_FilterKeystroke, escape, "тёмные аллеи", ""));

}  // namespace
