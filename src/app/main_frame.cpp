/*
 * Runs the main window: it builds the actions, bars and MDI area, routes commands to itself or to
 * the active child, and opens books into child windows. The constructor only stores what it is
 * given, so LoadFrame() has to come before the rest. A command goes through runCommand(), which
 * asks commandEnabled() first and ends in updateCommandUi(). OpenBook() turns a catalogue record
 * into a decoded text, mostly on a LongOperation, and then into a frame listed in m_openBookList;
 * a closing frame hands its place to the reading history and leaves that list.
 */
#include "app/main_frame.h"

#include "app/about_dialog.h"
#include "app/accelerator_table.h"
#include "app/book_code_page.h"
#include "app/catalogue_folder.h"
#include "app/index_controller.h"
#include "app/cd_drive_dlg.h"
#include "app/early_books.h"
#include "app/command_table.h"
#include "app/lock_key_panes.h"
#include "app/long_operation.h"
#include "app/mdi_arrangement.h"
#include "app/menu_key.h"
#include "app/menu_layout.h"
#include "app/open_book_styling.h"
#include "app/qt_common_dialogs.h"
#include "app/reader_keys.h"
#include "app/search_window.h"
#include "app/toolbar_bitmap.h"
#include "app/toolbar_layout.h"
#include "app/widget_message_box.h"
#include "app/widget_progress.h"
#include "app/window_memory.h"
#include "catalogue/book_record.h"
#include "catalogue/book_table.h"
#include "history/reading_history.h"
#include "lists/book_list_ctrl.h"
#include "lists/book_list_frame.h"
#include "lists/history_list_ctrl.h"
#include "lists/history_list_frame.h"
#include "lists/list_child_frame.h"
#include "lists/list_ctrl_sort.h"
#include "platform/codepage.h"
#include "platform/drive_table.h"
#include "platform/reader_first.h"
#include "platform/settings_store.h"
#include "retrieval/book_extraction.h"
#include "retrieval/disc_location.h"
#include "view/book_place.h"
#include "view/book_view.h"
#include "view/book_view_frame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

// The length goes along because a string_view need not end in a zero byte.
QString Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// The commands that need some child window but no particular kind, so commandEnabled() looks at
// the area and not at the active target.
bool IsWindowCommand(CommandId command) {
  return command == CommandId::Cascade || command == CommandId::TileHorizontally ||
         command == CommandId::ArrangeIcons;
}

// The two ways of showing a book, a choice per book.
constexpr CommandId kLayoutCommands[] = {CommandId::ParagraphLayout, CommandId::AsInFileLayout};
// Each book's layout, by its record index; a book not there shows its paragraphs.
constexpr std::string_view kLayoutSection = "Layout";
// These numbers are what the settings hold: changing them would misread layouts already stored.
constexpr int kStoredParagraphs = 0;
constexpr int kStoredAsInFile = 1;
// The code pages a book may be read in, a choice per book.
constexpr CommandId kCodePageCommands[] = {CommandId::CodePageAuto, CommandId::CodePageDos866, CommandId::CodePageKoi8R,
                                           CommandId::CodePageWindows1251, CommandId::CodePageUtf8};
// The speed of scrolling by itself, one for every book.
constexpr std::string_view kViewSection = "View";
constexpr std::string_view kAutoScrollSpeedKey = "AutoScrollSpeed";

// The window list numbers its first nine entries as mnemonics.
QString WindowListText(int index, const QString& title) {
  // Index 0 gives "&1 Title" and index 8 "&9 Title"; from index 9 on the number has two digits and
  // no mnemonic, as in "10 Title".
  return index < 9 ? QStringLiteral("&%1 %2").arg(index + 1).arg(title) : QStringLiteral("%1 %2").arg(index + 1).arg(title);
}


// Keeps the reader's turn until the book's first picture is painted, then lets it go; a view
// closed unpainted lets it go with itself.
class ReleaseWhenPainted final : public QObject {
 public:
  // The surface is the parent, so Qt deletes this object, and the hold with it, when the surface
  // goes. That is why OpenBook() can create it with new and keep no pointer.
  ReleaseWhenPainted(QWidget& surface, ReaderFirst::Hold hold) : QObject(&surface), m_hold(std::move(hold)) {
    surface.installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The event sent below passes through this filter again; the flag lets that second pass reach
    // the surface, where without it the filter would call itself without end.
    if (event->type() != QEvent::Paint || m_painting) {
      return false;
    }
    m_painting = true;
    QCoreApplication::sendEvent(watched, event);  // the picture itself, before letting go
    m_painting = false;
    m_hold.release();
    watched->removeEventFilter(this);
    // The surface has had its event already; false would deliver it, and paint, a second time.
    return true;
  }

 private:
  ReaderFirst::Hold m_hold;
  bool m_painting = false;
};

}  // namespace

// Nothing is built yet: until LoadFrame() has run, m_mdiArea stays unset, which activeChild(),
// updateCommandUi() and runCommand() test for.
CMainFrame::CMainFrame(SettingsStore& settings, BookTable& bookTable, MainFrameDependencies dependencies)
    : m_settings(settings),
      m_bookTable(bookTable),
      m_listWindows(std::move(dependencies.listWindows)),
      m_dialogs(std::move(dependencies.dialogs)),
      m_driveTableSource(std::move(dependencies.driveTableSource)),
      m_archiveBytes(std::move(dependencies.archiveBytes)),
      m_lockKeyReader(std::move(dependencies.lockKeyReader)),
      m_sessionDrive(dependencies.sessionDrive),
      m_history(dependencies.history),
      m_earlyBooks(std::make_unique<EarlyBooks>()) {}

// The open books go first, while the history, the settings and the list of open books still exist,
// because a closing frame reports its place to OnBookViewClosed().
CMainFrame::~CMainFrame() {
  closeOpenBooks();
  // The children go after this body has run; what they signal on the way out must not reach a
  // frame that is half gone.
  if (m_mdiArea != nullptr) {
    for (QMdiSubWindow* child : m_mdiArea->subWindowList()) {
      if (auto* target = dynamic_cast<CommandTarget*>(child)) {
        disconnect(&target->commandState(), nullptr, this, nullptr);
      }
    }
    disconnect(m_mdiArea, nullptr, this, nullptr);
  }
  // From here on activeChild() answers null and updateCommandUi() returns at once, whatever still
  // calls them while the children are destroyed.
  m_mdiArea = nullptr;
}

// The order matters. The settings come before beginReopening(), which needs the drive letter; the
// actions before the tool bar and the menus, which look them up; the index controller before the
// search menu, which takes its pause action; and the window memory before the first
// CreateNewChild(), which uses it untested. Books are only unpacked ahead here; reopenBooks()
// shows them.
void CMainFrame::LoadFrame() {
  m_viewSettings.load(m_settings, m_driveTableSource(m_settings));
  if (m_sessionDrive) {
    m_viewSettings.cdDrive = *m_sessionDrive;  // for this session; the dialog's OK stores a letter
  }
  // The books to reopen are unpacked while the window is built and the catalogue loads.
  beginReopening();
  setWindowTitle(Text(kMainFrameCaption));
  setWindowIcon(WindowIcon(WindowIconId::MainFrame));
  m_mdiArea = new QMdiArea(this);
  m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
  // A closing window hands the activation back to the one that was active before it.
  m_mdiArea->setActivationOrder(QMdiArea::ActivationHistoryOrder);
  // Children that reach beyond the area can be scrolled to.
  m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(m_mdiArea);
  createActions();
  InstallReaderKeys(*this, *this);
  createToolBar();
  createStatusBar();
  createMenuBar();
  m_indexing = new IndexController(*this, m_settings);
  // Handed over as functions, not values, so that each call sees the drive table and the letter as
  // they are then, also after onCdDrive() has changed them.
  m_indexing->followDrives([this] { return currentDriveTable(); },
                           [this] { return static_cast<char>(m_viewSettings.cdDrive); });
  InstallSearchMenu(*this, *m_indexing->pauseAction(), [this] { onSearchBooks(); });
  InstallMenuKey(*this);
  m_windowMemory = new WindowMemory(m_settings, this);
  m_windowMemory->placeMainWindow(*this);

  // Connected once the bars exist, since both calls use the tool bar or the place pane without a
  // null test.
  connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this] {
    updateCommandUi();
    updatePlacePane();
  });

  updateCommandUi();
}

// Makes one action for each command, stored under the command's number. Menus, tool bar and keys
// share it, so one setEnabled() or setChecked() shows everywhere. commandAction() looks the entry
// up without a test, so a command used in this window must be listed in AllCommands().
void CMainFrame::createActions() {
  for (const CommandStrings& strings : AllCommands()) {
    auto* action = new QAction(this);
    action->setStatusTip(Text(strings.prompt));
    if (!strings.tooltip.empty()) {
      action->setToolTip(Text(strings.tooltip));
    }
    action->setShortcuts(AcceleratorKeys(strings.command));
    action->setShortcutContext(Qt::WindowShortcut);
    // Copied so that the lambda, which runs long after this loop, holds the value and no reference
    // into the table.
    const CommandId command = strings.command;
    connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
    // Commands that only keys reach still need a place in the window for their keys to work.
    addAction(action);
    m_actions[static_cast<std::size_t>(command)] = action;
  }
  commandAction(CommandId::ToggleToolBar)->setCheckable(true);
  commandAction(CommandId::ToggleStatusBar)->setCheckable(true);
  commandAction(CommandId::ReopenBooks)->setCheckable(true);
  commandAction(CommandId::AutoScroll)->setCheckable(true);
  commandAction(CommandId::JustifyLines)->setCheckable(true);
  // An action group is exclusive by default: when the reader picks one layout, the tick of the
  // other goes. The code pages below work the same way.
  auto* layouts = new QActionGroup(this);
  for (const CommandId choice : kLayoutCommands) {
    commandAction(choice)->setCheckable(true);
    layouts->addAction(commandAction(choice));
  }
  auto* codePages = new QActionGroup(this);
  for (const CommandId choice : kCodePageCommands) {
    commandAction(choice)->setCheckable(true);
    codePages->addAction(commandAction(choice));
  }
}

QAction* CMainFrame::commandAction(CommandId command) const { return m_actions[static_cast<std::size_t>(command)]; }

void CMainFrame::createMenuBar() {
  for (const MenuPopupSpec& popupSpec : MainMenuLayout()) {
    QMenu* popup = menuBar()->addMenu(Text(popupSpec.title));
    const auto addItems = [this](QMenu& menu, std::span<const MenuItemSpec> items) {
      for (const MenuItemSpec& item : items) {
        // An entry without a command is a separator if it has no submenu, otherwise the title of
        // one.
        if (!item.command) {
          if (item.submenu.empty()) {
            menu.addSeparator();
          } else {
            QMenu* submenu = menu.addMenu(Text(item.text));
            // Submenus go one level deep: the inner command is dereferenced untested, so neither a
            // separator nor a further submenu may stand here.
            for (const MenuItemSpec& inner : item.submenu) {
              commandAction(*inner.command)->setText(Text(inner.text));
              submenu->addAction(commandAction(*inner.command));
            }
          }
          continue;
        }
        QAction* action = commandAction(*item.command);
        // The text is set on the shared action, so a command listed in two menus would show the
        // text set last in both.
        action->setText(Text(item.text));
        menu.addAction(action);
      }
    };
    addItems(*popup, popupSpec.items);
    // State can change without a command, so the ticks and the greying are worked out again just
    // before the menu shows.
    connect(popup, &QMenu::aboutToShow, this, [this] { updateCommandUi(); });
    if (popupSpec.title == kWindowPopupTitle) {
      m_windowMenu = popup;
      // The list is rebuilt at each opening, so windows opened, closed or renamed in between need
      // no tracking.
      connect(popup, &QMenu::aboutToShow, this, &CMainFrame::fillWindowMenu);
    }
  }
}

void CMainFrame::createToolBar() {
  m_toolBar = new QToolBar(QStringLiteral("Toolbar"), this);
  m_toolBar->setObjectName(QStringLiteral("toolBar"));
  m_toolBar->setIconSize(QSize(kToolBarImageWidth, kToolBarImageHeight));
  m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
  m_toolBar->setMovable(true);
  m_toolBar->setFloatable(true);
  for (const ToolBarButtonSpec& button : ToolBarLayout()) {
    if (!button.command) {
      m_toolBar->addSeparator();
      continue;
    }
    QAction* action = commandAction(*button.command);
    action->setIcon(ToolBarImage(button.imageIndex));
    // The menus share this action and would otherwise show the tool bar's picture beside the text.
    action->setIconVisibleInMenu(false);
    m_toolBar->addAction(action);
  }
  addToolBar(Qt::TopToolBarArea, m_toolBar);
  // The bar can also be hidden without the command, as through Qt's own menu of bars; the tick
  // follows the bar itself.
  connect(m_toolBar, &QToolBar::visibilityChanged, this, [this] { updateCommandUi(); });
}

void CMainFrame::createStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("statusBar"));
  // Prompts cover this pane while a command is pointed at; it shows again when they go.
  m_messagePane = new QLabel(Text(kReadyPrompt), bar);
  m_messagePane->setObjectName(QStringLiteral("messagePane"));
  bar->addWidget(m_messagePane, 1);
  m_placePane = new QLabel(bar);
  m_placePane->setObjectName(QStringLiteral("placePane"));
  bar->addPermanentWidget(m_placePane);
  m_lockKeyPanes = new LockKeyPanes(*bar, m_lockKeyReader);
}

// Shows the place in the active book, or nothing when another kind of window is in front. It is
// called at each scroll, so an unchanged text touches neither the label nor the layout.
void CMainFrame::updatePlacePane() {
  const auto* book = qobject_cast<CBookViewFrame*>(activeChild());
  const QString text = book != nullptr ? PlaceText(PlaceIn(*book->view())) : QString();
  if (m_placePane->text() != text) {
    m_placePane->setText(text);
    // Placed at once, so that the picture painted next shows the pane as it stays (its width
    // follows its text): the status bar would place it only after that picture, and paint again.
    if (book == nullptr || !book->view()->viewport()->paintingActive()) {
      // Held back while the viewport paints, so that no widget is moved from inside a paint event;
      // the posted request then waits for the event loop.
      QCoreApplication::sendPostedEvents(statusBar(), QEvent::LayoutRequest);
    }
  }
}

void CMainFrame::goToPlace() {
  auto* book = qobject_cast<CBookViewFrame*>(activeChild());
  if (book == nullptr) {
    return;
  }
  const BookPlace place = PlaceIn(*book->view());
  // While no line count is known the label leaves out the range, as there is no last line to name.
  const QString label = place.lineCount > 0
                            ? QStringLiteral("Процент (50%) или строка (1–%1):").arg(place.lineCount)
                            : QStringLiteral("Процент (50%) или строка:");
  const std::optional<QString> typed =
      m_dialogs->askText(this, QStringLiteral("Перейти к…"), label, [](const QString& text) {
        // The check gives an empty string for a text that parses, and otherwise the forms that can
        // be typed.
        return ParseGoToTarget(text) ? QString() : QString::fromUtf8(kGoToTakes.data(), static_cast<qsizetype>(kGoToTakes.size()));
      });
  if (!typed) {
    return;
  }
  // Parsed once more, because the dialog hands back only the text and not the target its check
  // found.
  if (const std::optional<GoToTarget> target = ParseGoToTarget(*typed)) {
    GoTo(*book->view(), *target);
    updatePlacePane();
  }
}

// Null before LoadFrame() has made the area, after the destructor has let go of it, and while no
// window is current.
QMdiSubWindow* CMainFrame::activeChild() const {
  // The current window stays current while another application has the focus.
  return m_mdiArea != nullptr ? m_mdiArea->currentSubWindow() : nullptr;
}

// Null without an active child and also for a child that is no CommandTarget, so callers need only
// one test.
CommandTarget* CMainFrame::activeTarget() const { return dynamic_cast<CommandTarget*>(activeChild()); }

// The tests go from the special to the general: window commands need a child, going to a place
// needs a book in front, other frame commands are open at any time, and the rest is up to the
// active child. runCommand() calls target->onCommand() without a null test, so a command meant for
// the child must not count as a frame command.
bool CMainFrame::commandEnabled(CommandId command, const CommandTarget* target) const {
  if (IsWindowCommand(command)) {
    return !m_mdiArea->subWindowList().isEmpty();
  }
  if (command == CommandId::GoToPlace) {
    return qobject_cast<CBookViewFrame*>(activeChild()) != nullptr;
  }
  if (IsFrameCommand(command)) {
    return true;
  }
  return target != nullptr && target->handlesCommand(command);
}

// Sets the actions from the present state instead of flipping them, so it may be called at any
// time and any number of times. setChecked() emits toggled(), not triggered(), so no command runs
// from here.
void CMainFrame::updateCommandUi() {
  if (m_mdiArea == nullptr) {
    return;
  }
  const CommandTarget* target = activeTarget();
  for (const CommandStrings& strings : AllCommands()) {
    commandAction(strings.command)->setEnabled(commandEnabled(strings.command, target));
  }
  // isHidden() and not isVisible(): before the main window is shown its bars are not visible yet,
  // although nobody has hidden them, and the tick would be missing.
  commandAction(CommandId::ToggleToolBar)->setChecked(!m_toolBar->isHidden());
  commandAction(CommandId::ToggleStatusBar)->setChecked(!statusBar()->isHidden());
  // The default of 1 makes reopening the choice of a reader who has never touched the command;
  // booksToReopen() and runCommand() must use the same default.
  commandAction(CommandId::ReopenBooks)->setChecked(m_settings.readInt(WindowMemory::kSection, kReopenBooksKey, 1) != 0);
  commandAction(CommandId::JustifyLines)->setChecked(m_viewSettings.justified);
  // These belong to the book in front; with no target the ticks are off.
  for (const CommandId choice : {kLayoutCommands[0], kLayoutCommands[1], CommandId::AutoScroll}) {
    commandAction(choice)->setChecked(target != nullptr && target->commandChecked(choice));
  }
  for (const CommandId choice : kCodePageCommands) {
    commandAction(choice)->setChecked(target != nullptr && target->commandChecked(choice));
  }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (m_indexing != nullptr) {
    m_indexing->stop();  // what is committed stays; the next start goes on from there
  }
  m_windowMemory->save(*this);
  // Back to front, so that the book read last is opened last and is the active one again.
  std::string open;
  // With book 12 behind and book 7 in front this stores "12 7". reopenBooks() opens them in that
  // order, so 7 comes last and is the active one.
  for (QMdiSubWindow* child : m_mdiArea->subWindowList(QMdiArea::StackingOrder)) {
    for (const OpenBookEntry& entry : m_openBookList) {
      if (entry.frame == child && entry.book != nullptr) {
        open += (open.empty() ? "" : " ") + std::to_string(entry.book->recordIndex);
      }
    }
  }
  // Written even when empty: otherwise the books of an earlier session would come back after one
  // that ended with none open.
  m_settings.writeText(WindowMemory::kSection, kOpenBooksKey, open);
  QMainWindow::closeEvent(event);
}

// The single way in for menus, tool bar and keys. Commands named in the switch are done by the
// frame, some after the child has had its turn; the default passes the command to the active
// child.
void CMainFrame::runCommand(CommandId command) {
  CommandTarget* target = activeTarget();
  // Asked again at the time of the call, since the state may have changed after the action was
  // last enabled. The area is tested first because commandEnabled() uses it.
  if (m_mdiArea == nullptr || !commandEnabled(command, target)) {
    return;
  }
  switch (command) {
    case CommandId::BookList:
      OnBookList();
      break;
    case CommandId::History:
      OnHistory();
      break;
    case CommandId::Font:
      onViewFont();
      break;
    case CommandId::Background:
      onViewBackground();
      break;
    case CommandId::CdDrive:
      onCdDrive();
      break;
    case CommandId::About:
      onAppAbout();
      break;
    case CommandId::ToggleToolBar:
      m_toolBar->setVisible(m_toolBar->isHidden());
      break;
    case CommandId::ReopenBooks:
      // Stores the opposite of what is read: an unset key reads as 1, so the first use stores 0.
      m_settings.writeInt(WindowMemory::kSection, kReopenBooksKey,
                          m_settings.readInt(WindowMemory::kSection, kReopenBooksKey, 1) != 0 ? 0 : 1);
      updateCommandUi();
      break;
    case CommandId::ToggleStatusBar:
      statusBar()->setVisible(statusBar()->isHidden());
      break;
    case CommandId::JustifyLines:
      m_viewSettings.justified = !m_viewSettings.justified;
      applyViewSettingsToOpenBooks(ViewChange::Justified);
      paintChangesNow();
      m_viewSettings.saveJustified(m_settings);
      break;
    case CommandId::Cascade:
      onWindowCascade();
      break;
    case CommandId::TileHorizontally:
      onWindowTileHorz();
      break;
    case CommandId::ArrangeIcons:
      onWindowArrange();
      break;
    case CommandId::Exit:
      // Goes through closeEvent(), which stops the indexing and saves the windows and the open
      // books.
      close();
      break;
    case CommandId::GoToPlace:
      goToPlace();
      break;
    case CommandId::ParagraphLayout:
    case CommandId::AsInFileLayout:
      target->onCommand(command);
      rememberLayout(command == CommandId::AsInFileLayout ? BookLayout::AsInFile : BookLayout::Paragraphs);
      break;
    case CommandId::CodePageAuto:
    case CommandId::CodePageDos866:
    case CommandId::CodePageKoi8R:
    case CommandId::CodePageWindows1251:
    case CommandId::CodePageUtf8:
      // The child goes first, because rememberCodePage() reads the choice back from the frame and
      // would otherwise store the old one.
      target->onCommand(command);
      rememberCodePage();
      break;
    default:
      target->onCommand(command);
      break;
  }
  // Looks the target up anew: the command may have opened, closed or switched a child, so the one
  // found above need not be in front any more.
  updateCommandUi();
}

// Takes a window made by the caller into the area, and wires, places, shows and activates it. With
// WA_DeleteOnClose a closed child deletes itself, so a plain pointer kept past its closing would
// dangle.
QMdiSubWindow* CMainFrame::CreateNewChild(QMdiSubWindow* child, WindowIconId icon) {
  child->setWindowIcon(WindowIcon(icon));
  child->setAttribute(Qt::WA_DeleteOnClose);
  if (auto* target = dynamic_cast<CommandTarget*>(child)) {
    // Only the active child's state shows; another child's change shows when it is activated.
    connect(&target->commandState(), &CommandStateSignal::changed, this, [this, child] {
      if (child == activeChild()) {
        updateCommandUi();
      }
    });
  }
  if (auto* book = qobject_cast<CBookViewFrame*>(child)) {
    // The place follows scrolling, keys and the line count that completes meanwhile.
    connect(book->view(), &CBookView::placeChanged, this, [this, child] {
      if (child == activeChild()) {
        updatePlacePane();
      }
    });
  }
  m_mdiArea->addSubWindow(child);
  // Placed before show(), so that the window does not appear in one place and jump to another.
  m_windowMemory->placeChild(*m_mdiArea, *child, icon, m_bookListFrame);
  HandOverCloseKey(*child);
  child->show();
  m_mdiArea->setActiveSubWindow(child);
  updateCommandUi();
  return child;
}

void CMainFrame::onSearchFailed() { statusBar()->showMessage(QStringLiteral("Текст не найден"), kSearchFailedShownMs); }

void CMainFrame::bringToFront(QMdiSubWindow& child) {
  // Back from minimised or maximised to its normal size, in front, with the focus. Activated
  // first: activation passes a maximised state on from the window that was active.
  m_mdiArea->setActiveSubWindow(&child);
  child.showNormal();
  child.show();
  child.setFocus();
}

// Both the book list and the history come through here, so a choice in either opens the book in
// the same way. A window without a list is left unconnected.
void CMainFrame::connectBookChoice(QMdiSubWindow& child) {
  if (auto* listFrame = qobject_cast<CListChildFrame*>(&child); listFrame != nullptr && listFrame->listCtrl() != nullptr) {
    connect(listFrame->listCtrl(), &CListCtrlSort::bookChosen, this, &CMainFrame::openChosenBook);
  }
}

// Reading stops at the first piece that is no number: "12 7 x 9" gives 12 and 7, and an empty text
// gives no books.
std::vector<int> CMainFrame::booksToReopen() const {
  std::vector<int> books;
  if (m_settings.readInt(WindowMemory::kSection, kReopenBooksKey, 1) == 0) {
    return books;
  }
  std::istringstream indices(m_settings.readText(WindowMemory::kSection, kOpenBooksKey, ""));
  int recordIndex = 0;
  while (indices >> recordIndex) {
    books.push_back(recordIndex);
  }
  return books;
}

// Needs the catalogue loaded first: openChosenBook() passes over a record the book table does not
// have.
void CMainFrame::reopenBooks() {
  for (const int recordIndex : booksToReopen()) {
    openChosenBook(recordIndex);
  }
}

// A request holds the record, the stored code page and the stored layout, the same three values
// that OpenBook() later gives to take(). Both places must read them alike, or the early book is
// not the one asked for.
void CMainFrame::beginReopening() {
  std::vector<EarlyBooks::Request> books;
  for (const int recordIndex : booksToReopen()) {
    books.push_back({recordIndex, StoredCodePage(m_settings, recordIndex), storedLayout(recordIndex)});
  }
  if (!books.empty()) {
    m_earlyBooks->start(startingCatalogue(), books, static_cast<char>(m_viewSettings.cdDrive), currentDriveTable(),
                        m_archiveBytes);
  }
}

void CMainFrame::openChosenBook(int recordIndex) {
  if (const BookRecord* book = m_bookTable.find(recordIndex)) {
    OpenBook(*book);
  }
}

// There is one book list at most; a second call brings it forward. The first call also loads the
// catalogue and then starts the indexing, which works from the book table filled just before.
void CMainFrame::OnBookList() {
  if (m_bookListFrame) {
    bringToFront(*m_bookListFrame);
    return;
  }
  m_bookListFrame = CreateNewChild(m_listWindows->makeBookList(m_settings), WindowIconId::BookList);
  connectBookChoice(*m_bookListFrame);
  // The window comes from a factory; if it is no CBookListFrame, neither the catalogue nor the
  // indexing is started.
  if (auto* bookList = dynamic_cast<CBookListFrame*>(m_bookListFrame.data())) {
    connect(&bookList->list(), &CBookListCtrl::beeped, this, &CMainFrame::onSearchFailed);
    openCatalogue(*bookList);
    m_indexing->start(m_bookTable, currentDriveTable(), static_cast<char>(m_viewSettings.cdDrive));
  }
  // Tested again, because loading runs an event loop in which the window may have gone.
  if (m_bookListFrame) {
    m_bookListFrame->setFocus();
  }
}

// A drive given for this session settles the catalogue; without one, StartingCatalogue() picks it
// from the drive table and the stored letter.
CatalogueFile CMainFrame::startingCatalogue() const {
  return m_sessionDrive ? catalogueOfCdDrive()
                        : StartingCatalogue(currentDriveTable(), static_cast<char>(m_viewSettings.cdDrive));
}

// Only a missing catalogue brings up the drive dialog, and only its OK leads to another try. A
// loaded catalogue, a cancelled load or a dismissed dialog ends the loop.
void CMainFrame::openCatalogue(CBookListFrame& bookList) {
  CatalogueFile file = startingCatalogue();
  while (loadCatalogue(bookList, file) == CatalogueLoad::Missing && onCdDrive()) {
    file = catalogueOfCdDrive();
  }
}

CMainFrame::CatalogueLoad CMainFrame::loadCatalogue(CBookListFrame& bookList, const CatalogueFile& file) {
  LongOperation loading(&bookList, &bookList.list());
  beginOperation(loading);
  const int loaded = bookList.list().LoadCatalogue(m_bookTable, loading, file.path.c_str(), file.window);
  endOperation();
  if (loaded != 0) {
    return CatalogueLoad::Loaded;
  }
  // Cancelling is told apart from a missing file, so that a reader who gave up the load is not
  // asked for another drive.
  return loading.cancelled() ? CatalogueLoad::Cancelled : CatalogueLoad::Missing;
}

CatalogueFile CMainFrame::catalogueOfCdDrive() const {
  // A letter without a folder leaves the working folder, which the next message names again.
  const std::optional<std::string> folder = currentDriveTable().folder(static_cast<char>(m_viewSettings.cdDrive));
  return CatalogueFileOnDisc(folder ? std::filesystem::path(*folder) : std::filesystem::path());
}

void CMainFrame::OnHistory() {
  if (m_historyFrame) {
    bringToFront(*m_historyFrame);
    return;
  }
  m_historyFrame =
      CreateNewChild(m_listWindows->makeHistory(m_settings, readingHistory(), m_bookTable), WindowIconId::History);
  connectBookChoice(*m_historyFrame);
  if (auto* history = qobject_cast<CHistoryListFrame*>(m_historyFrame.data())) {
    connect(history, &CHistoryListFrame::closing, this, &CMainFrame::OnHistoryClosed);
  }
  m_historyFrame->setFocus();
}

void CMainFrame::onSearchBooks() {
  if (m_searchFrame) {
    bringToFront(*m_searchFrame);
    return;
  }
  auto* window = new CSearchWindow(m_settings, m_bookTable, *m_indexing, currentDriveTable(),
                                   [this](std::int32_t record) -> CBookView* {
                                     const BookRecord* book = m_bookTable.find(record);
                                     if (book == nullptr || !OpenBook(*book)) {
                                       return nullptr;
                                     }
                                     // OpenBook() appends its entry before it returns true, so the
                                     // last one is the book just opened.
                                     return m_openBookList.back().frame->view();
                                   });
  m_searchFrame = CreateNewChild(window, WindowIconId::BookList);
  m_searchFrame->setFocus();
}

CSearchWindow* CMainFrame::searchWindow() const { return qobject_cast<CSearchWindow*>(m_searchFrame.data()); }

// Forgotten at the closing signal already, so that the History command makes a new window instead
// of raising one on its way out.
void CMainFrame::OnHistoryClosed() { m_historyFrame = nullptr; }

void CMainFrame::onViewFont() {
  const auto choice = m_dialogs->chooseFont(this, m_viewSettings.viewFont, m_viewSettings.viewFontColor);
  if (choice) {
    m_viewSettings.viewFont = choice->font;
    m_viewSettings.viewFontColor = choice->colour;
    applyViewSettingsToOpenBooks(ViewChange::Font);
    paintChangesNow();
    // Differs from setViewFont() in the save: the dialog's font goes through saveChosenFont(), a
    // change of size through saveFont().
    m_viewSettings.saveChosenFont(m_settings);
  }
}

void CMainFrame::setViewFont(const QFont& font, const QColor& colour) {
  m_viewSettings.viewFont = font;
  m_viewSettings.viewFontColor = colour;
  applyViewSettingsToOpenBooks(ViewChange::Font);
  paintChangesNow();
  m_viewSettings.saveFont(m_settings);
}

void CMainFrame::paintChangesNow() {
  // The repaint that the changes asked for, which the event loop would make next; storing the
  // settings replaces and syncs their file, and the reader would wait for the disc to see it.
  QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

void CMainFrame::changeTextSize(TextSizeStep step) {
  const bool changed = step == TextSizeStep::Default
                           ? m_viewSettings.setChosenViewFontHeight()
                           : m_viewSettings.setViewFontHeight(SteppedTextHeight(m_viewSettings.viewFontHeight(), step));
  // The setter has already put the new height into viewFont; setViewFont() gets it back to apply,
  // paint and store it. If the setter reports no change, no book is laid out again and nothing is
  // written.
  if (changed) {
    setViewFont(m_viewSettings.viewFont, m_viewSettings.viewFontColor);
  }
}

void CMainFrame::closeActiveChild() {
  // The book list is the one child that this leaves open.
  if (QMdiSubWindow* child = activeChild(); child != nullptr && child != m_bookListFrame) {
    child->close();
  }
}

// Flips the full-screen bit alone, so a maximised window is maximised again when it leaves full
// screen.
void CMainFrame::toggleFullScreen() { setWindowState(windowState() ^ Qt::WindowFullScreen); }

void CMainFrame::onViewBackground() {
  const auto colour = m_dialogs->chooseColor(this, m_viewSettings.viewBkColor);
  if (!colour) {
    return;
  }
  m_viewSettings.viewBkColor = *colour;
  m_viewSettings.saveBackground(m_settings);
  applyViewSettingsToOpenBooks(ViewChange::Background);
}

void CMainFrame::applyViewSettingsToOpenBooks(ViewChange change) {
  // By index against the current count: applying a font may not add or remove windows, but the
  // walk must stay inside the list whatever happens.
  for (std::size_t i = 0; i < m_openBookList.size(); ++i) {
    const OpenBookEntry& entry = m_openBookList[i];
    if (entry.frame == nullptr) {
      continue;
    }
    if (change == ViewChange::Font) {
      ApplyFontToOpenBook(*entry.frame, m_viewSettings);
    } else if (change == ViewChange::Justified) {
      entry.frame->view()->setJustified(m_viewSettings.justified);
    } else {
      // Any change that is neither font nor justification lands here, so a new ViewChange needs a
      // branch of its own above.
      ApplyBackgroundToOpenBook(*entry.frame, m_viewSettings.viewBkColor);
    }
  }
}

// Asks the source each time instead of keeping a table, because onCdDrive() can change the folders
// in the settings.
DriveTable CMainFrame::currentDriveTable() const { return m_driveTableSource(m_settings); }

// True only after OK; openCatalogue() takes that as the sign to try again.
bool CMainFrame::onCdDrive() {
  CCDDriveDlg dialog(currentDriveTable(), *m_dialogs, this);
  dialog.setDriveLetter(m_viewSettings.cdDrive);
  if (dialog.exec() != QDialog::Accepted) {
    return false;
  }
  // The folders are gathered and handed to saveCdDrive() together with the letter, so one call
  // stores the whole choice.
  SettingsBatch changes;
  for (const auto& [letter, folder] : dialog.chosenFolders()) {
    changes.setText(DriveTable::kSettingsSection, std::string(1, letter), folder);
  }
  m_viewSettings.cdDrive = dialog.driveLetter();
  // Saved before discsChanged(), since currentDriveTable() reads the settings and would otherwise
  // still give the old folders.
  m_viewSettings.saveCdDrive(m_settings, changes);
  m_indexing->discsChanged(currentDriveTable(), static_cast<char>(m_viewSettings.cdDrive));
  return true;
}

void CMainFrame::onAppAbout() {
  AboutDialog dialog(this);
  dialog.exec();
}

void CMainFrame::onWindowCascade() { CascadeSubWindows(*m_mdiArea); }

void CMainFrame::onWindowTileHorz() { TileSubWindowsHorizontally(*m_mdiArea); }

void CMainFrame::onWindowArrange() {
  QList<QMdiSubWindow*> icons;
  QList<QSize> sizes;
  // Creation order keeps the icons in the order the windows were opened, whichever was active
  // last. The two lists grow together, so a size and its window share an index.
  for (QMdiSubWindow* window : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
    if (window->isMinimized()) {
      icons.append(window);
      sizes.append(window->size());
    }
  }
  const QList<QPoint> places = ArrangeIcons(sizes, m_mdiArea->viewport()->rect());
  for (qsizetype i = 0; i < icons.size() && i < places.size(); ++i) {
    icons[i]->move(places[i]);
  }
}

void CMainFrame::fillWindowMenu() {
  for (QAction* action : m_windowListActions) {
    m_windowMenu->removeAction(action);
    // Deleted later and not at once, in case the action's own signal is still being handled.
    action->deleteLater();
  }
  m_windowListActions.clear();
  const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
  if (windows.isEmpty()) {
    return;
  }
  // The separator goes into the list too, so that the next call removes it with the entries.
  m_windowListActions.append(m_windowMenu->addSeparator());
  for (qsizetype i = 0; i < windows.size(); ++i) {
    QMdiSubWindow* window = windows[i];
    QAction* action = m_windowMenu->addAction(WindowListText(static_cast<int>(i), window->windowTitle()));
    action->setCheckable(true);
    action->setChecked(window == activeChild());
    // A guarded pointer, because the window may be deleted while its entry is still in the menu;
    // the entry then does nothing.
    connect(action, &QAction::triggered, this, [this, target = QPointer<QMdiSubWindow>(window)] {
      if (target) {
        if (target->isMinimized()) {
          target->showNormal();
        }
        m_mdiArea->setActiveSubWindow(target);
      }
    });
    m_windowListActions.append(action);
  }
}

// Uses the history given to the constructor, or makes one at the first call. m_history is the
// pointer in use in both cases; m_ownHistory only owns the one made here.
ReadingHistory& CMainFrame::readingHistory() {
  if (m_history == nullptr) {
    m_ownHistory = std::make_unique<ReadingHistory>(m_settings);
    m_history = m_ownHistory.get();
  }
  return *m_history;
}

// Opens a window for the record and returns true, or returns false with no window made when the
// archive is not located, the text cannot be had or the reader cancels. It finds the archive, gets
// the text from an early book or by unpacking, fills the frame, goes to the remembered place, and
// only then lists the frame and connects it. The unpacking runs an event loop, so other events are
// handled in the middle of this method.
bool CMainFrame::OpenBook(const BookRecord& book) {
  // The indexing waits while the book is unpacked, laid out and painted.
  ReaderFirst::Hold readerFirst = ReaderFirst::take();
  const std::optional<TextCodePage> codePage = StoredCodePage(m_settings, book.recordIndex);
  const BookLayout layout = storedLayout(book.recordIndex);
  // A book reopened at the start may be made already, or under way.
  std::unique_ptr<EarlyBooks::Book> early = m_earlyBooks->take({book.recordIndex, codePage, layout});
  WidgetMessageBox messages(this);
  const std::optional<BookArchiveLocation> archive =
      LocateBookArchive(book, static_cast<char>(m_viewSettings.cdDrive), m_driveTableSource(m_settings), messages);
  if (!archive) {
    // Leaving early drops the hold as well, so the indexing does not wait for a book that never
    // shows.
    return false;
  }
  // Nothing of the disc is read here: the bytes come on the operation's thread. An early book
  // has its own; they are asked for again only when it failed.
  std::shared_ptr<CopySource> bytes = early ? nullptr : m_archiveBytes(*archive);
  std::optional<DecodedBook> text;
  // The paragraphs are made on threads of their own as soon as the text is read, while the
  // window for it is made here.
  PreparedDisplay display;
  if (early && early->ended()) {
    // Made already: there is nothing to wait for.
    std::optional<EarlyBooks::Ready> ready = early->take(*archive);
    if (ready) {
      text = std::move(ready->text);
      display = std::move(ready->display);
    }
    early.reset();
    if (!text) {
      // No source was asked for while there was an early book, so bytes is still null, and the
      // unpacking below needs one.
      bytes = m_archiveBytes(*archive);
    }
  }
  if (!text) {
    LongOperation unpacking(this, this);
    beginOperation(unpacking);
    // The lambda may use the locals by reference because run() returns only when the work has
    // ended; text and display are not touched here before that. It must use workMessages and not
    // messages: widgets belong to the window's thread, and workMessages carries the question
    // there.
    const bool ran = unpacking.run([&](MessageBoxSeam& workMessages, ProgressSeam& progress, const CancelSignal& cancel) {
      if (early) {
        if (std::optional<EarlyBooks::Ready> ready = early->wait(*archive, progress, cancel)) {
          text = std::move(ready->text);
          display = std::move(ready->display);
          return;
        }
        // An early book gives nothing both when it failed and when the wait was cancelled; only a
        // failure is worth unpacking again.
        if (cancel.requested()) {
          return;
        }
        bytes = m_archiveBytes(*archive);
      }
      std::optional<std::string> file = ExtractBookText(*archive, bytes, workMessages, progress, &cancel);
      if (file) {
        text = DecodeBook(std::make_shared<const std::string>(std::move(*file)), codePage);
        // A book shown as in its file has no use for prepared paragraphs, so display stays empty
        // for it.
        if (layout == BookLayout::Paragraphs) {
          display = CBookView::prepareParagraphs(text->text, text->characters);
        }
      }
    });
    endOperation();
    // Cancel may come when the text is already complete; it is dropped all the same, so that no
    // window opens after the reader gave up.
    if (!ran) {
      text.reset();
    }
  }
  if (!text) {
    return false;
  }

  auto* frame = new CBookViewFrame();
  CreateNewChild(frame, WindowIconId::BookView);
  frame->setWindowTitle(AnsiToQString(book.author()) + QStringLiteral(": ") + AnsiToQString(book.title()));
  // Font, colours, layout and justification are set while the view is still empty, so that
  // LoadBook() need not lay the text out twice.
  ApplyFontToOpenBook(*frame, m_viewSettings);
  ApplyBackgroundToOpenBook(*frame, m_viewSettings.viewBkColor);
  frame->view()->setBookLayout(layout);
  frame->view()->setJustified(m_viewSettings.justified);
  {
    WidgetProgress loading(frame);
    frame->LoadBook(std::move(*text), codePage, loading, std::move(display));
  }

  // The stored place in the text wins over the stored line, which holds only at the width and
  // font it was counted at.
  const int line = readingHistory().lookup(book.recordIndex);
  const int firstChar = readingHistory().lookupFirstVisibleChar(book.recordIndex);
  CBookView* view = frame->view();
  view->setUpdatesEnabled(false);
  // The offset counts in the file, so positionOfFileOffset() turns it into a place in the text. A
  // negative offset, or one past the end such as 5000 in a file of 4000 bytes, falls back to the
  // line.
  if (firstChar >= 0 && static_cast<std::size_t>(firstChar) <= view->fileText().size()) {
    view->scrollToChar(view->positionOfFileOffset(firstChar));
  } else {
    view->ScrollToLine(line);
  }
  view->setUpdatesEnabled(true);
  // Installed before the repaint below, so that this first picture is the one that ends the hold.
  new ReleaseWhenPainted(*view->viewport(), std::move(readerFirst));
  // The first picture is the stored page: painted before the scroll, the top of the book showed
  // for as long as it took to lay out and paint a page that was then dropped.
  frame->repaint();

  // The entry points at the caller's record and does not copy it, so the record must stay in place
  // for as long as the window is open.
  m_openBookList.push_back(OpenBookEntry{frame, &book});
  connect(frame, &CBookViewFrame::closing, this, &CMainFrame::OnBookViewClosed);
  InstallTextSizeWheel(*view, *this);
  connect(view, &CBookView::searchFailed, this, &CMainFrame::onSearchFailed);
  connect(view, &CBookView::linesChanged, this, &CMainFrame::updatePlacePane);
  // Set before the signal is connected, so that restoring the speed does not write it back to the
  // settings.
  view->setAutoScrollSpeed(m_settings.readInt(kViewSection, kAutoScrollSpeedKey, AutoScroll::kDefaultSpeed));
  connect(view, &CBookView::autoScrollSpeedChanged, this, [this](int speed) {
    m_settings.writeInt(kViewSection, kAutoScrollSpeedKey, speed);
    // One speed serves all books. The view that sent the signal is among them, so setting a speed
    // it already has must not signal again, or this would never end.
    for (const OpenBookEntry& open : m_openBookList) {
      open.frame->view()->setAutoScrollSpeed(speed);
    }
  });
  frame->setFocus();
  // The disc check may have brought another disc into the drive.
  m_indexing->discsChanged(currentDriveTable(), static_cast<char>(m_viewSettings.cdDrive));
  return true;
}

// An unset key and any unknown number both read as paragraphs.
BookLayout CMainFrame::storedLayout(std::int32_t recordIndex) const {
  const int stored = m_settings.readInt(kLayoutSection, std::to_string(recordIndex), kStoredParagraphs);
  return stored == kStoredAsInFile ? BookLayout::AsInFile : BookLayout::Paragraphs;
}

void CMainFrame::rememberLayout(BookLayout layout) {
  const auto entry = std::find_if(m_openBookList.begin(), m_openBookList.end(),
                                  [this](const OpenBookEntry& e) { return e.frame == activeChild(); });
  if (entry == m_openBookList.end()) {
    return;
  }
  const std::string key = std::to_string(entry->book->recordIndex);
  const int value = layout == BookLayout::AsInFile ? kStoredAsInFile : kStoredParagraphs;
  // Written only when it differs, because each write replaces the settings file. Choosing
  // paragraphs for a book with nothing stored therefore writes nothing.
  if (m_settings.readInt(kLayoutSection, key, kStoredParagraphs) != value) {
    m_settings.writeInt(kLayoutSection, key, value);
  }
}

void CMainFrame::rememberCodePage() {
  const auto entry = std::find_if(m_openBookList.begin(), m_openBookList.end(),
                                  [this](const OpenBookEntry& e) { return e.frame == activeChild(); });
  if (entry != m_openBookList.end()) {
    const std::int32_t record = entry->book->recordIndex;
    if (RememberCodePage(m_settings, record, entry->frame->codePageChoice())) {
      // The index reads the book as the reader does.
      m_indexing->codePageChanged(record, currentDriveTable(), static_cast<char>(m_viewSettings.cdDrive));
    }
  }
}

// Stores the place, refreshes an open history list and then drops the entry. The erase comes last
// because the record is read through the entry, and after it a second report of the same frame
// finds nothing and changes nothing. closeOpenBooks() counts on the erase.
void CMainFrame::OnBookViewClosed(CBookViewFrame* frame, int firstVisibleLine, int firstVisibleChar) {
  const auto entry = std::find_if(m_openBookList.begin(), m_openBookList.end(),
                                  [frame](const OpenBookEntry& e) { return e.frame == frame; });
  if (entry == m_openBookList.end()) {
    return;
  }
  readingHistory().remember(entry->book->recordIndex, firstVisibleLine, firstVisibleChar);
  if (auto* history = dynamic_cast<CHistoryListFrame*>(m_historyFrame.data())) {
    // Refilled after remember(), so that the list shows the place just stored.
    history->list().Refill();
  }
  m_openBookList.erase(entry);
}

void CMainFrame::closeOpenBooks() {
  // Oldest first, as the windows would go with the main window.
  while (!m_openBookList.empty()) {
    CBookViewFrame* frame = m_openBookList.front().frame;
    // Deleting a frame makes it report to OnBookViewClosed(), which erases its entry. An unchanged
    // count means no report came; without the erase below the loop would take up the same deleted
    // frame again.
    const std::size_t before = m_openBookList.size();
    delete frame;
    if (m_openBookList.size() == before) {
      m_openBookList.erase(m_openBookList.begin());  // it had reported already
    }
  }
}

// While an operation runs, its handler is still on the stack inside run(), so the window is not
// closed under it: cancelling lets run() return, and endOperation() then sees the flag.
void CMainFrame::onSessionEnding() {
  m_sessionEnding = true;
  if (m_operation) {
    m_operation->cancel();  // endOperation() closes the window
    return;
  }
  close();
}

// Keeps a pointer to an object on the caller's stack, so endOperation() must follow before that
// object goes. There is room for one operation at a time.
void CMainFrame::beginOperation(LongOperation& operation) { m_operation = &operation; }

void CMainFrame::endOperation() {
  m_operation = nullptr;
  if (m_sessionEnding) {
    // Once the handler that ran the operation has returned, as a click on the close box would.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}
