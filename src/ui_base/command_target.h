#pragma once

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
  Cut,
  Paste,
  Undo,
  NextPane,
  PreviousPane,
};

// A child window that takes commands: each child frame passes them to its view or list first.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // True when the window runs the command now (the main frame enables it accordingly).
  virtual bool handlesCommand(CommandId command) const = 0;
  virtual void onCommand(CommandId command) = 0;
};
