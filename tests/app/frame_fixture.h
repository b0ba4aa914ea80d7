#pragma once

#include "ui_base/command_target.h"
#include "app/common_dialogs.h"
#include "app/lock_key_state.h"
#include "app/list_windows.h"
#include "app/main_frame.h"
#include "catalogue/book_table.h"
#include "platform/drive_table.h"
#include "platform/settings_store.h"

#include <QMdiSubWindow>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Common dialogs that answer from a script and record what they were started with; an answer
// that was not scripted is Cancel.
class ScriptedCommonDialogs final : public CommonDialogs {
 public:
  struct FontCall {
    QFont font;
    QColor colour;
    QWidget* owner;
  };

  std::deque<std::optional<FontChoice>> fontAnswers;
  std::deque<std::optional<QColor>> colourAnswers;
  std::deque<std::optional<std::string>> folderAnswers;
  std::deque<std::optional<std::string>> imageAnswers;
  std::deque<std::optional<QString>> textAnswers;
  std::vector<QString> textProblems;
  std::vector<FontCall> fontCalls;
  std::vector<QColor> colourCalls;
  std::vector<std::string> folderCalls;
  std::vector<std::string> imageCalls;

  std::optional<FontChoice> chooseFont(QWidget* owner, const QFont& font, const QColor& colour) override;
  std::optional<QColor> chooseColor(QWidget* owner, const QColor& colour) override;
  std::optional<std::string> chooseFolder(QWidget* owner, const std::string& startFolder) override;
  std::optional<std::string> chooseDiscImage(QWidget* owner, const std::string& startFolder) override;
  // Each scripted text the check refuses is followed by the next, as the user corrects it; what
  // the check said of it is kept in textProblems.
  std::optional<QString> askText(QWidget* owner, const QString& caption, const QString& label,
                                 const TextCheck& check) override;
};

// A child window that takes the commands it is told to and records each one it runs.
class TargetChildFrame : public QMdiSubWindow, public CommandTarget {
 public:
  explicit TargetChildFrame(std::set<CommandId> handled, const QString& title = QString());

  bool handlesCommand(CommandId command) const override { return m_handled.count(command) != 0; }
  void onCommand(CommandId command) override { received.push_back(command); }

  std::vector<CommandId> received;

 private:
  std::set<CommandId> m_handled;
};

// List windows that are plain target windows, counted as they are made.
class TargetListWindows final : public ListWindowFactory {
 public:
  QMdiSubWindow* makeBookList(SettingsStore& settings) override;
  QMdiSubWindow* makeHistory(SettingsStore& settings, ReadingHistory& history, const BookTable& table) override;

  QString bookListTitle;
  QString historyTitle;
  int bookListsMade = 0;
  int historiesMade = 0;
};

// A main frame over settings in memory, with scripted dialogs, a fixed drive table, lock keys
// read from a variable and empty list windows, shown and active; `adjust` changes what else the
// test needs before the frame is made. The book table is the given one, or the fixture's own.
class FrameFixture {
 public:
  explicit FrameFixture(const std::function<void(MainFrameDependencies&)>& adjust = {},
                        BookTable* bookTable = nullptr);
  ~FrameFixture();

  CMainFrame& frame() { return *m_frame; }
  // Presses a key on the main window as the user would, wherever the focus is inside it.
  void press(QKeyCombination key);
  // Deletes what was closed with a deferred delete, as the event loop would.
  static void runDeferredDeletes();

  MemorySettingsStore settings;
  BookTable table;
  ScriptedCommonDialogs* dialogs;  // owned by the frame
  DriveTable drives;
  LockKeyState lockKeys;

 private:
  std::unique_ptr<CMainFrame> m_frame;
};

// All commands of the enumeration, in order.
std::vector<CommandId> AllCommandIds();
