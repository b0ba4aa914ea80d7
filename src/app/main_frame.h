#pragma once

#include "app/command_table.h"
#include "ui_base/command_target.h"
#include "app/lock_key_state.h"
#include "app/open_book_list.h"
#include "ui_base/view_settings.h"
#include "app/window_icons.h"

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class CBookViewFrame;
class CommonDialogs;
class DriveTable;
class ReadingHistory;
struct BookRecord;
class LockKeyPanes;
class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
class SettingsStore;

// The main window: menu bar, dockable toolbar and status bar around an MDI area that holds the
// book list, the history and one window per open book. It runs the list, settings, bar and window
// commands itself and offers the others to the active child window; a command that no window
// takes shows disabled.
class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  // Makes a child frame for the Book list or History command; the frame adds it to the MDI area.
  using ChildFrameFactory = std::function<QMdiSubWindow*(CMainFrame&)>;
  // Fills a new book list window with the catalogue.
  using BookListLoader = std::function<void(QMdiSubWindow&)>;
  using DriveTableSource = std::function<DriveTable(const SettingsStore&)>;
  using LockKeyReader = std::function<LockKeyState()>;

  explicit CMainFrame(SettingsStore& settings);
  ~CMainFrame() override;

  // What the frame uses; each has a working default and may be replaced before LoadFrame.
  void setBookListFactory(ChildFrameFactory factory, BookListLoader loader);
  void setHistoryFactory(ChildFrameFactory factory);
  void setCommonDialogs(std::unique_ptr<CommonDialogs> dialogs);
  void setDriveTableSource(DriveTableSource source);
  void setLockKeyReader(LockKeyReader reader);
  // The reading history that opening and closing books use; without one the frame keeps its own
  // over its settings store.
  void setReadingHistory(ReadingHistory& history);

  // Builds the MDI area, the toolbar, the status bar and the menu and, as its last step, loads
  // the view settings. False when it fails.
  bool LoadFrame();

  const ViewSettings& viewSettings() const { return m_viewSettings; }
  ViewSettings& viewSettings() { return m_viewSettings; }
  QMdiArea* mdiArea() const { return m_mdiArea; }
  SettingsStore& settings() const { return m_settings; }
  OpenBookList& openBookList() { return m_openBookList; }
  const OpenBookList& openBookList() const { return m_openBookList; }
  QMdiSubWindow* bookListFrame() const { return m_pBookListFrame; }
  QMdiSubWindow* historyFrame() const { return m_pHistoryFrame; }

  QAction* commandAction(CommandId command) const;
  QToolBar* toolBar() const { return m_wndToolBar; }
  QMenu* windowMenu() const { return m_windowMenu; }
  QLabel* messagePane() const { return m_messagePane; }
  LockKeyPanes* lockKeyPanes() const { return m_lockKeyPanes; }
  // The active child window: the one that child commands go to.
  QMdiSubWindow* activeChild() const;

  // Runs a command as its menu item does: nothing when it is disabled.
  void OnCommand(CommandId command);
  // Brings every command's enabled and checked state up to date.
  void OnUpdateCommandUI();

  // Adds a child frame to the MDI area with the icon of its kind, shows and activates it.
  QMdiSubWindow* CreateNewChild(QMdiSubWindow* child, WindowIconId icon);

  void OnBookList();
  void OnHistory();
  // The history window calls this as it closes. Gives 1.
  int OnHistoryClosed();
  void OnViewFont();
  void OnViewBackground();
  void OnCdDrive();
  void OnAppAbout();
  void OnWindowCascade();
  void OnWindowTileHorz();
  void OnWindowArrange();

  // Opens the book in a window of its own at its stored reading position. False when the opening
  // was abandoned (a message was shown, or the disc prompt cancelled); nothing is left then.
  bool OpenBook(const BookRecord& book);
  // A book window is going: its book goes to the front of the reading history at that line.
  void OnBookViewClosed(CBookViewFrame* frame, int firstVisibleLine);
  ReadingHistory& readingHistory();

  // Gives every open book the current font and text colour, or the current background.
  enum class ViewChange { Font, Background };
  void applyViewSettingsToOpenBooks(ViewChange change);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createActions();
  void createMenuBar();
  void createToolBar();
  void createStatusBar();
  void fillWindowMenu();
  void bringToFront(QMdiSubWindow& child);
  // Destroys the book windows while the frame is whole, so that each reports its position.
  void closeOpenBooks();
  bool commandEnabled(CommandId command) const;

  SettingsStore& m_settings;
  ViewSettings m_viewSettings;
  OpenBookList m_openBookList;
  QPointer<QMdiSubWindow> m_pBookListFrame;
  QPointer<QMdiSubWindow> m_pHistoryFrame;

  QMdiArea* m_mdiArea = nullptr;
  QToolBar* m_wndToolBar = nullptr;
  QLabel* m_messagePane = nullptr;
  LockKeyPanes* m_lockKeyPanes = nullptr;
  QMenu* m_windowMenu = nullptr;
  QList<QAction*> m_windowListActions;
  std::array<QAction*, kCommandCount> m_actions{};

  ChildFrameFactory m_bookListFactory;
  BookListLoader m_bookListLoader;
  ChildFrameFactory m_historyFactory;
  std::unique_ptr<CommonDialogs> m_dialogs;
  DriveTableSource m_driveTableSource;
  LockKeyReader m_lockKeyReader;
  ReadingHistory* m_history = nullptr;
  std::unique_ptr<ReadingHistory> m_ownHistory;
};
