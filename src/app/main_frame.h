#pragma once

#include "app/command_table.h"
#include "ui_base/command_target.h"
#include "app/lock_key_state.h"
#include "app/main_frame_dependencies.h"
#include "app/open_book_list.h"
#include "app/reader_keys.h"
#include "ui_base/view_settings.h"
#include "app/window_icons.h"
#include "view/display_text.h"

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

struct CatalogueFile;
class BookTable;
class CBookListFrame;
class CBookViewFrame;
class LongOperation;
class CommonDialogs;
class CSearchWindow;
class EarlyBooks;
class IndexController;
class ReadingHistory;
class BookRecord;
class LockKeyPanes;
class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
class SettingsStore;
class WindowMemory;

// The main window: menu bar, dockable toolbar and status bar around an MDI area that holds the
// book list, the history and one window per open book. It runs the list, settings, bar and window
// commands itself and offers the others to the active child window; a command that no window
// takes shows disabled.
class CMainFrame : public QMainWindow, public ReaderKeyTarget {
  Q_OBJECT

 public:
  // The book table is the application's: the book list loads it, the other windows look books up
  // in it.
  CMainFrame(SettingsStore& settings, BookTable& bookTable, MainFrameDependencies dependencies = {});
  ~CMainFrame() override;

  // Builds the MDI area, the toolbar, the status bar and the menu and, as its last step, loads
  // the view settings.
  void LoadFrame();

  const ViewSettings& viewSettings() const { return m_viewSettings; }
  ViewSettings& viewSettings() { return m_viewSettings; }
  QMdiArea* mdiArea() const { return m_mdiArea; }
  SettingsStore& settings() const { return m_settings; }
  BookTable& bookTable() const { return m_bookTable; }
  // The drive letters and their folders as they stand now.
  DriveTable currentDriveTable() const;
  OpenBookList& openBookList() { return m_openBookList; }
  const OpenBookList& openBookList() const { return m_openBookList; }
  QMdiSubWindow* bookListFrame() const { return m_bookListFrame; }
  QMdiSubWindow* historyFrame() const { return m_historyFrame; }

  QAction* commandAction(CommandId command) const;
  QToolBar* toolBar() const { return m_toolBar; }
  QMenu* windowMenu() const { return m_windowMenu; }
  QLabel* messagePane() const { return m_messagePane; }
  LockKeyPanes* lockKeyPanes() const { return m_lockKeyPanes; }
  // Where the reader is in the active book; empty for any other window.
  QLabel* placePane() const { return m_placePane; }
  void updatePlacePane();
  // The active child window: the one that child commands go to.
  QMdiSubWindow* activeChild() const;

  // Runs a command as its menu item does: nothing when it is disabled.
  void runCommand(CommandId command);
  // Brings every command's enabled and checked state up to date.
  void updateCommandUi();

  // Adds a child frame to the MDI area with the icon of its kind, shows and activates it.
  QMdiSubWindow* CreateNewChild(QMdiSubWindow* child, WindowIconId icon);

  void OnBookList();
  void OnHistory();
  // The history window signals this as it closes.
  void OnHistoryClosed();
  void onViewFont();
  // What the Font command does once a font is chosen: keeps, stores and applies it to every book.
  void setViewFont(const QFont& font, const QColor& colour);
  void onViewBackground();
  // The reader's keys: the text size steps store the font as the Font command does and apply it
  // to every open book.
  void changeTextSize(TextSizeStep step) override;
  void closeActiveChild() override;
  void toggleFullScreen() override;
  // The books open at the last exit, opened again at their places, when the reader wants that
  // (the Settings menu's switch, on at first). They are stored as the main window closes.
  void reopenBooks();
  // Has those books made ready on the work pool from now on (see EarlyBooks), from the catalogue
  // that the book list will load first; reopenBooks takes what was made.
  void beginReopening();
  static constexpr std::string_view kOpenBooksKey = "OpenBooks";
  // What "Перейти к…" says of a text it cannot go to (UTF-8).
  static constexpr std::string_view kGoToTakes =
      "Введите номер строки (например, 120) или процент от 0 до 100 (например, 50%).";
  static constexpr std::string_view kReopenBooksKey = "ReopenBooks";
  // Asks for a share of the text or a line and goes there in the active book.
  void goToPlace();
  // True when the reader chose a drive with OK.
  bool onCdDrive();
  void onAppAbout();
  void onWindowCascade();
  void onWindowTileHorz();
  void onWindowArrange();

  // Opens the book in a window of its own at its stored reading position. False when the opening
  // was abandoned (a message was shown, the disc prompt or the unpacking cancelled); nothing is
  // left then.
  bool OpenBook(const BookRecord& book);
  // The book that a list window chose, by its record index; nothing when the table lacks it.
  void openChosenBook(int recordIndex);
  // A book window is going: its book goes to the front of the reading history at that line.
  void OnBookViewClosed(CBookViewFrame* frame, int firstVisibleLine, int firstVisibleChar);
  ReadingHistory& readingHistory();

  // A search found nothing: a short word in the status bar beside the beep, which many systems
  // do not sound.
  void onSearchFailed();
  static constexpr int kSearchFailedShownMs = 4000;

  // A termination signal: the long operation that runs is cancelled and the window closes once it
  // has ended, as for a click on its close box; at once when none runs.
  void onSessionEnding();
  // The long operation that runs now, or nullptr.
  LongOperation* runningOperation() const { return m_operation; }

  // The indexing of the discs at hand, which the book list starts once it is shown.
  IndexController& indexing() const { return *m_indexing; }
  // "Поиск по книгам": the search window, made or brought to the front.
  void onSearchBooks();
  CSearchWindow* searchWindow() const;

  // Gives every open book the current font and text colour, or the current background.
  enum class ViewChange { Font, Background, Justified };
  void applyViewSettingsToOpenBooks(ViewChange change);
  // Paints at once what waits to be repainted in the window: a change shows before the work that
  // follows it (storing it) is done.
  void paintChangesNow();

  // A book shows its paragraphs unless the reader chose its file's lines for it.
  BookLayout storedLayout(std::int32_t recordIndex) const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Stores the active book's layout, which the reader has just chosen.
  void rememberLayout(BookLayout layout);
  // The same for the code page.
  void rememberCodePage();
  void createActions();
  void createMenuBar();
  void createToolBar();
  void createStatusBar();
  void fillWindowMenu();
  void bringToFront(QMdiSubWindow& child);
  // Books chosen in a list window open here.
  void connectBookChoice(QMdiSubWindow& child);
  // Destroys the book windows while the frame is whole, so that each reports its position.
  void closeOpenBooks();
  enum class CatalogueLoad { Loaded, Missing, Cancelled };
  // Fills the book list with the catalogue: from the working folder, else from the drive (or
  // folder) that the CD drive dialog then names, until it loads or the dialog is cancelled.
  void openCatalogue(CBookListFrame& bookList);
  CatalogueLoad loadCatalogue(CBookListFrame& bookList, const CatalogueFile& file);
  // The catalogue file in the folder of the chosen CD drive.
  CatalogueFile catalogueOfCdDrive() const;
  // The one that the book list loads first.
  CatalogueFile startingCatalogue() const;
  // The record indices of the books to open again, in their order; none when the reader does not
  // want them.
  std::vector<int> booksToReopen() const;
  // Around every long operation, so that a termination signal finds it.
  void beginOperation(LongOperation& operation);
  void endOperation();
  // The active child's commands, or nullptr.
  CommandTarget* activeTarget() const;
  bool commandEnabled(CommandId command, const CommandTarget* target) const;

  SettingsStore& m_settings;
  ViewSettings m_viewSettings;
  OpenBookList m_openBookList;
  QPointer<QMdiSubWindow> m_bookListFrame;
  QPointer<QMdiSubWindow> m_historyFrame;

  QMdiArea* m_mdiArea = nullptr;
  WindowMemory* m_windowMemory = nullptr;
  QToolBar* m_toolBar = nullptr;
  QLabel* m_messagePane = nullptr;
  QLabel* m_placePane = nullptr;
  LockKeyPanes* m_lockKeyPanes = nullptr;
  QMenu* m_windowMenu = nullptr;
  QList<QAction*> m_windowListActions;
  std::array<QAction*, kCommandCount> m_actions{};

  BookTable& m_bookTable;
  std::unique_ptr<ListWindowFactory> m_listWindows;
  std::unique_ptr<CommonDialogs> m_dialogs;
  MainFrameDependencies::DriveTableSource m_driveTableSource;
  MainFrameDependencies::ArchiveBytesSource m_archiveBytes;
  MainFrameDependencies::LockKeyReader m_lockKeyReader;
  std::optional<char> m_sessionDrive;
  ReadingHistory* m_history;
  std::unique_ptr<ReadingHistory> m_ownHistory;
  IndexController* m_indexing = nullptr;  // a child of the frame
  QPointer<QMdiSubWindow> m_searchFrame;
  std::unique_ptr<EarlyBooks> m_earlyBooks;
  LongOperation* m_operation = nullptr;  // between beginOperation and endOperation
  bool m_sessionEnding = false;
};
