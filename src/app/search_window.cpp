#include "app/search_window.h"

#include "app/book_code_page.h"
#include "app/menu_layout.h"
#include "app/toolbar_bitmap.h"
#include "app/toolbar_layout.h"
#include "catalogue/book_table.h"
#include "lists/list_row_model.h"
#include "lists/search_results_ctrl.h"
#include "platform/codepage.h"
#include "platform/reader_first.h"
#include "retrieval/book_extraction.h"
#include "retrieval/disc_location.h"
#include "search/query_text.h"
#include "view/book_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {

// The snippet as one line of the list, and where the hits' words stand in it.
struct SnippetText {
  std::string line;
  CSearchResultsCtrl::Marks marks;
};

SnippetText SnippetLine(std::string_view text, const Snippet& snippet) {
  SnippetText shown;
  shown.line.assign(text.substr(snippet.shown.begin, snippet.shown.end - snippet.shown.begin));
  std::replace_if(shown.line.begin(), shown.line.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
  for (const TextRange& mark : snippet.marks) {
    if (mark.begin >= snippet.shown.begin && mark.end <= snippet.shown.end) {
      // A 1251 text has one character per byte.
      shown.marks.emplace_back(static_cast<int>(mark.begin - snippet.shown.begin),
                               static_cast<int>(mark.end - snippet.shown.begin));
    }
  }
  return shown;
}

// F3 and Shift+F3 in a book opened from the search: the next and the previous hit of its query,
// ahead of the main window's repeated find.
class HitSteps final : public QObject {
 public:
  HitSteps(CBookView& view, std::vector<TextRange> hits) : QObject(&view), m_view(view), m_hits(std::move(hits)) {
    view.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
      return QObject::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F3 || (key->modifiers() & ~Qt::ShiftModifier) != Qt::NoModifier) {
      return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();  // the key comes to the view as a key press
      return true;
    }
    if (!step((key->modifiers() & Qt::ShiftModifier) == Qt::NoModifier)) {
      QApplication::beep();
      emit m_view.searchFailed();  // said in the status bar as well: many systems sound no beep
    }
    return true;
  }

 private:
  bool step(bool forward) {
    // Forward from the selection's end: the selection may be a whole sentence of hits, over lines.
    const auto from = static_cast<std::size_t>(forward ? m_view.selectionEnd() : m_view.selectionStart());
    const TextRange* target = nullptr;
    for (const TextRange& hit : m_hits) {
      if (forward && hit.begin >= from) {
        target = &hit;
        break;
      }
      if (!forward && hit.begin < from) {
        target = &hit;
      }
    }
    if (target == nullptr) {
      return false;
    }
    m_view.showFound(static_cast<int>(target->begin), static_cast<int>(target->end));
    return true;
  }

  CBookView& m_view;
  std::vector<TextRange> m_hits;
};

// Up, Down and the page keys in the query field move the results' selection, so that Enter there
// opens the row the reader picked without leaving the field.
class ResultKeysFromField final : public QObject {
 public:
  ResultKeysFromField(QLineEdit& field, QWidget& results) : QObject(&field), m_results(results) {
    field.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) {
      return QObject::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown: {
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        QApplication::sendEvent(&m_results, &copy);
        return true;
      }
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  QWidget& m_results;
};

}  // namespace

CSearchWindow::CSearchWindow(SettingsStore& settings, const BookTable& table, IndexController& indexing,
                             DriveTable drives, BookOpening opening, QWidget* parent)
    : QMdiSubWindow(parent),
      m_table(table),
      m_indexing(indexing),
      m_drives(std::move(drives)),
      m_opening(std::move(opening)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Поиск по книгам"));
  auto* body = new QWidget(this);
  m_query = new QLineEdit(body);
  m_query->setObjectName(QStringLiteral("searchQuery"));
  m_query->setPlaceholderText(QStringLiteral("Слова, \"фраза\", NEAR(слово слово), начало*"));
  m_exactForm = new QCheckBox(QStringLiteral("&Точная форма"), body);
  m_message = new QLabel(body);
  m_coverage = new QLabel(body);
  m_results = new CSearchResultsCtrl(settings, table, body);
  auto* queryRow = new QHBoxLayout();
  queryRow->addWidget(m_query, 1);
  queryRow->addWidget(m_exactForm);
  auto* statusRow = new QHBoxLayout();
  statusRow->addWidget(m_message, 1);
  statusRow->addWidget(m_coverage);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(queryRow);
  layout->addWidget(m_results, 1);
  layout->addLayout(statusRow);
  setWidget(body);
  setFocusProxy(m_query);
  new ResultKeysFromField(*m_query, *m_results);

  m_typingPause = new QTimer(this);
  m_typingPause->setSingleShot(true);
  m_typingPause->setInterval(kTypingPauseMs);
  connect(m_typingPause, &QTimer::timeout, this, &CSearchWindow::searchNow);
  connect(m_query, &QLineEdit::textChanged, m_typingPause, qOverload<>(&QTimer::start));
  connect(m_exactForm, &QCheckBox::toggled, this, &CSearchWindow::searchNow);
  // Enter in the field goes to the best book, as it would from the list.
  connect(m_query, &QLineEdit::returnPressed, this, [this] {
    // A search not run yet runs now; a list already shown keeps the row the reader moved to.
    if (m_typingPause->isActive()) {
      searchNow();
    }
    if (m_results->itemCount() > 0) {
      openResult(m_results->itemData(m_results->firstSelectedRow() >= 0 ? m_results->firstSelectedRow() : 0));
    }
  });
  connect(m_results, &CListCtrlSort::bookChosen, this, [this](int record) { openResult(record); });
  connect(&m_indexing, &IndexController::progressChanged, this, &CSearchWindow::updateCoverage);
  connect(&m_indexing, &IndexController::drivesChanged, this, &CSearchWindow::askNotedAgain);
  // Rows scrolled or sorted into view get their snippets, before those beyond the screen.
  connect(m_results->verticalScrollBar(), &QScrollBar::valueChanged, this, &CSearchWindow::askSnippetsOnScreen);
  connect(m_results->model(), &QAbstractItemModel::layoutChanged, this, &CSearchWindow::askSnippetsOnScreen);
  m_results->viewport()->installEventFilter(this);
  updateCoverage();
  for (unsigned i = 0; i < kSnippetThreads; ++i) {
    m_snippetThreads.emplace_back([this, i] {
      // A worker for each thread is ready before the first query's screen asks for its books.
      if (i == 0) {
        ExpectBookExtractions(kSnippetThreads);
      }
      snippetWork();
    });
  }
}

CSearchWindow::~CSearchWindow() {
  {
    std::lock_guard lock(m_mutex);
    m_ending = true;
    m_jobs.clear();
  }
  m_cancel.request();
  m_jobsChanged.notify_all();
  for (std::thread& thread : m_snippetThreads) {
    thread.join();
  }
}

void CSearchWindow::openIndexes() {
  // The discs whose indexer runs already, opened to search only.
  for (const IndexedDisc& disc : m_indexing.discs()) {
    const bool open = std::any_of(m_indexes.begin(), m_indexes.end(),
                                  [&](const OpenedIndex& opened) { return opened.where.disc == disc.disc; });
    if (!open) {
      m_indexes.push_back({disc, OpenToSearch(disc.indexSet)});
    }
  }
}

void CSearchWindow::updateCoverage() {
  const IndexingProgress progress = m_indexing.progress();
  m_coverage->setText(QStringLiteral("В индексе %1 из %2 книг").arg(progress.done).arg(progress.total));
}

void CSearchWindow::searchNow() {
  m_typingPause->stop();
  openIndexes();
  m_ansiQuery = Utf8ToAnsi(m_query->text().toStdString());
  m_exact = m_exactForm->isChecked();
  std::vector<FoundBook> found;
  QueryResult outcome;
  if (!IsBlankQuery(Fts5QueryOf(m_ansiQuery, m_exact))) {
    std::vector<const IndexSet*> indexes;
    for (const OpenedIndex& opened : m_indexes) {
      indexes.push_back(opened.index.get());
    }
    outcome = SearchTogether(indexes, m_ansiQuery, m_exact, found);
  }
  const bool valid = outcome.valid;
  const std::string& error = outcome.error;
  std::vector<CSearchResultsCtrl::Result> results;
  for (const FoundBook& one : found) {
    results.push_back({one.hit.record, one.hit.hits});
  }
  m_results->setResults(results);
  if (!valid) {
    m_message->setText(QString::fromStdString(error));
  } else if (m_ansiQuery.find_first_not_of(" \t") == std::string::npos) {
    m_message->clear();
  } else {
    m_message->setText(QStringLiteral("Найдено книг: %1").arg(results.size()));
  }
  if (m_results->itemCount() > 0) {
    m_results->selectRow(0);
  }
  {
    std::lock_guard lock(m_mutex);
    ++m_generation;
    m_jobs.clear();
    m_jobQuery = m_ansiQuery;
    m_jobExact = m_exact;
  }
  m_found.clear();
  for (const FoundBook& one : found) {
    m_found.push_back({one.hit.record, one.index});
  }
  m_asked.assign(found.size(), false);
  m_noted.clear();
  askSnippetsOnScreen();
  updateCoverage();
}

void CSearchWindow::askNotedAgain(const DriveTable& drives) {
  {
    std::lock_guard lock(m_mutex);
    m_drives = drives;  // a disc mounted may stand for a drive at another folder
  }
  // The disc that a row's note asked for may be in a drive now.
  for (const std::size_t result : m_noted) {
    if (result < m_asked.size()) {
      m_asked[result] = false;
    }
  }
  m_noted.clear();
  askSnippetsOnScreen();
}

bool CSearchWindow::eventFilter(QObject* watched, QEvent* event) {
  // A taller list shows more rows.
  if (watched == m_results->viewport() && event->type() == QEvent::Resize) {
    askSnippetsOnScreen();
  }
  return QMdiSubWindow::eventFilter(watched, event);
}

void CSearchWindow::askSnippetsOnScreen() {
  const int rows = m_results->itemCount();
  if (rows == 0 || m_asked.size() != static_cast<std::size_t>(rows)) {
    return;
  }
  const int top = m_results->topIndex();
  // A list not laid out yet shows as many rows as are asked for ahead.
  const int height = m_results->viewport()->height();
  int bottom = height > 0 ? m_results->rowAt(height - 1) : -1;
  if (bottom < 0) {
    bottom = height > 0 ? rows - 1 : std::min(rows, static_cast<int>(kSnippetCount)) - 1;
  }
  std::vector<SnippetJob> onScreen;
  std::vector<SnippetJob> ahead;
  const auto ask = [&](int row, std::vector<SnippetJob>& into) {
    const auto result = static_cast<std::size_t>(m_results->rowModel().itemAt(row));
    if (result < m_found.size() && !m_asked[result]) {
      m_asked[result] = true;
      into.push_back({0, result, m_found[result].record, m_found[result].indexSlot});
    }
  };
  for (int row = top; row <= bottom; ++row) {
    ask(row, onScreen);
  }
  // A little beyond the screen, after it, for the next page.
  for (int row = bottom + 1; row < rows && static_cast<std::size_t>(row - top) < kSnippetCount; ++row) {
    ask(row, ahead);
  }
  if (onScreen.empty() && ahead.empty()) {
    return;
  }
  {
    std::lock_guard lock(m_mutex);
    for (SnippetJob& job : onScreen) {
      job.generation = m_generation;
    }
    for (SnippetJob& job : ahead) {
      job.generation = m_generation;
    }
    // The rows shown go before any still waiting beyond the screen.
    m_jobs.insert(m_jobs.begin(), onScreen.begin(), onScreen.end());
    m_jobs.insert(m_jobs.end(), ahead.begin(), ahead.end());
  }
  m_jobsChanged.notify_all();
}

void CSearchWindow::snippetWork() {
  // Connections of this thread's own on the same files: they see what is committed.
  std::map<std::string, std::unique_ptr<IndexSet>> indexes;
  std::vector<IndexedDisc> discs;
  for (;;) {
    SnippetJob job;
    std::string query;
    bool exact = false;
    DriveTable drives;
    {
      std::unique_lock lock(m_mutex);
      m_jobsChanged.wait(lock, [this] { return m_ending || !m_jobs.empty(); });
      if (m_ending) {
        return;
      }
      job = m_jobs.front();
      m_jobs.pop_front();
      query = m_jobQuery;
      exact = m_jobExact;
      drives = m_drives;
    }
    const BookRecord* book = m_table.find(job.record);
    const std::vector<IndexedDisc> known = m_indexing.discs();
    const auto disc = std::find_if(known.begin(), known.end(),
                                   [&](const IndexedDisc& d) { return book != nullptr && IndexedOnDisc(*book, d.disc); });
    if (disc == known.end()) {
      continue;
    }
    std::unique_ptr<IndexSet>& index = indexes[disc->indexSet.string()];
    if (index == nullptr) {
      index = OpenToSearch(disc->indexSet);
    }
    // A book without hits has no snippet: it is not unpacked at all.
    const std::vector<HitPlace> places = index->hitPlaces(query, exact, job.record);
    if (places.empty()) {
      continue;
    }
    // A disc not at hand is not asked for, as the opening would: the row says which one it is.
    if (!DiscAtHand(book->disc, disc->drive, drives)) {
      std::string note = Utf8ToAnsi("Диск номер " + std::to_string(book->disc) + " не вставлен");
      QMetaObject::invokeMethod(
          this,
          [this, job, note = std::move(note)]() mutable {
            std::lock_guard lock(m_mutex);
            if (job.generation == m_generation) {
              m_results->setNote(job.result, std::move(note));
              m_noted.push_back(job.result);
            }
          },
          Qt::QueuedConnection);
      continue;
    }
    // In the code page the index read it in: where the index tells it, the text needs no check;
    // else the reader's choice, or the check's, as the indexing chose.
    std::optional<TextCodePage> page = CodePageNamed(index->readIn(job.record));
    if (!page) {
      page = m_indexing.codePageOf(job.record);
    }
    std::shared_ptr<const std::string> text = m_recentTexts.find(job.record, page);
    if (text == nullptr) {
      // A book the reader opens meanwhile is unpacked first.
      ReaderFirst::yield([this] { return m_cancel.requested(); });
      std::optional<std::string> unpacked = UnpackQuietly(*book, disc->drive, drives, &m_cancel, page);
      if (!unpacked) {
        continue;
      }
      text = std::make_shared<const std::string>(std::move(*unpacked));
      m_recentTexts.keep(job.record, page, text);
    }
    const std::vector<TextRange> ranges = HitRanges(*text, places);
    SnippetText line = SnippetLine(*text, BestSentence(*text, ranges));
    QMetaObject::invokeMethod(
        this,
        [this, job, line = std::move(line)]() mutable {
          std::lock_guard lock(m_mutex);
          if (job.generation == m_generation) {
            m_results->setSnippet(job.result, std::move(line.line), std::move(line.marks));
          }
        },
        Qt::QueuedConnection);
  }
}

std::vector<TextRange> CSearchWindow::hitRanges(std::string_view text, std::int32_t record) const {
  const BookRecord* book = m_table.find(record);
  for (const OpenedIndex& opened : m_indexes) {
    if (book != nullptr && IndexedOnDisc(*book, opened.where.disc)) {
      return HitRanges(text, opened.index->hitPlaces(m_ansiQuery, m_exact, record));
    }
  }
  return {};
}

bool CSearchWindow::openResult(std::int32_t record) {
  CBookView* view = m_opening(record);
  if (view == nullptr) {
    return false;
  }
  // The index counts the words of the file's text, which the view may show as paragraphs: the
  // hits are found there and shown where their characters show.
  const std::string text = AnsiBookText(view->fileText(), view->characters());
  std::vector<TextRange> ranges = hitRanges(text, record);
  const Snippet best = BestSentence(text, ranges);
  const auto shown = [view](TextRange range) {
    const int begin = view->positionOfFileOffset(static_cast<int>(range.begin));
    const int last = view->positionOfFileOffset(static_cast<int>(std::max(range.begin + 1, range.end) - 1));
    return TextRange{static_cast<std::size_t>(begin), static_cast<std::size_t>(std::max(begin, last + 1))};
  };
  for (TextRange& range : ranges) {
    range = shown(range);
  }
  if (!best.marks.empty()) {
    // The words of the sentence's hits, from the first to the last.
    const auto begin = static_cast<int>(shown(best.marks.front()).begin);
    const auto end = static_cast<int>(shown(best.marks.back()).end);
    view->showFound(begin, end);
  }
  new HitSteps(*view, ranges);
  return true;
}

void InstallSearchMenu(QMainWindow& window, QAction& pauseIndexing, std::function<void()> search) {
  auto* menu = new QMenu(QStringLiteral("По&иск"), &window);
  auto* find = new QAction(QStringLiteral("Поиск по &книгам\tCtrl+Shift+F"), menu);
  find->setObjectName(QStringLiteral("searchBooks"));
  find->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
  find->setShortcutContext(Qt::WindowShortcut);
  find->setStatusTip(QStringLiteral("Найти книги по словам их текста"));
  QObject::connect(find, &QAction::triggered, menu, [search = std::move(search)] { search(); });
  menu->addAction(find);
  menu->addSeparator();
  menu->addAction(&pauseIndexing);
  // The key works with the menu bar hidden too.
  window.addAction(find);
  // On the toolbar beside the find in a book, before the separator that follows it.
  if (auto* toolBar = window.findChild<QToolBar*>(QStringLiteral("toolBar"))) {
    const std::span<const ToolBarButtonSpec> layout = ToolBarLayout();
    const auto findNext = std::find_if(layout.begin(), layout.end(),
                                       [](const ToolBarButtonSpec& b) { return b.command == CommandId::FindNext; });
    const auto after = static_cast<qsizetype>(findNext - layout.begin()) + 1;
    const QList<QAction*> buttons = toolBar->actions();
    find->setIcon(ToolBarImage(kSearchBooksImage));
    find->setIconVisibleInMenu(false);
    find->setToolTip(QStringLiteral("Поиск по книгам (Ctrl+Shift+F)"));
    toolBar->insertAction(after < buttons.size() ? buttons[after] : nullptr, find);
  }
  QAction* before = nullptr;
  for (QAction* popup : window.menuBar()->actions()) {
    if (popup->text() == QString::fromUtf8(kWindowPopupTitle.data(), static_cast<qsizetype>(kWindowPopupTitle.size()))) {
      before = popup;
    }
  }
  window.menuBar()->insertMenu(before, menu);
}
