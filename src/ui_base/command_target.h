#pragma once

#include <QObject>

// The commands of the menu, the toolbar and the accelerators. The main frame offers the ones it
// does not run itself to the active child window; a command that no window takes shows disabled.
enum class CommandId {
  BookList,
  History,
  Font,
  Background,
  CdDrive,
  About,
  ToggleToolBar,
  ToggleStatusBar,
  Cascade,
  TileHorizontally,
  ArrangeIcons,
  Exit,
  Copy,
  Find,
  FindNext,
  ReopenBooks,
  ParagraphLayout,
  AsInFileLayout,
  CodePageAuto,
  CodePageDos866,
  CodePageKoi8R,
  CodePageWindows1251,
  CodePageUtf8,
  Contents,
  AutoScroll,
  GoToPlace,
  JustifyLines,
};

// Signals that what a command target takes may have changed (a selection, a search text), so
// that the main frame brings its commands up to date then and only then.
class CommandStateSignal : public QObject {
  Q_OBJECT

 signals:
  void changed();
};

// A child window that takes commands: each child frame passes them to its view or list first.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // True when the window runs the command now (the main frame enables it accordingly).
  virtual bool handlesCommand(CommandId command) const = 0;
  virtual void onCommand(CommandId command) = 0;
  // True when the command is a choice that holds now (its menu item shows checked).
  virtual bool commandChecked(CommandId) const { return false; }

  // Emits changed() whenever handlesCommand may give another answer.
  CommandStateSignal& commandState() { return m_commandState; }

 protected:
  void commandStateChanged() { emit m_commandState.changed(); }
  // A target that passes its commands on to another one changes with it.
  void followCommandState(CommandTarget& inner) {
    QObject::connect(&inner.m_commandState, &CommandStateSignal::changed, &m_commandState, &CommandStateSignal::changed);
  }

 private:
  CommandStateSignal m_commandState;
};
