#pragma once

#include "ui_base/command_target.h"

#include <QMdiSubWindow>
#include <QPointer>

#include <memory>
#include <string>

class CBookView;
class ProgressSeam;

// The window of one open book inside the main window: it holds the book's view, passes the
// focus and the commands on to it, and reports the reading position when it goes away.
class CBookViewFrame : public QMdiSubWindow, public CommandTarget {
  Q_OBJECT

 public:
  explicit CBookViewFrame(QWidget* parent = nullptr);
  ~CBookViewFrame() override;

  CBookView* view() const { return m_view.data(); }

  // Replaces the view's content with the text, showing "Loading Text" with the text's length as
  // the range and advancing by every piece the view takes.
  void LoadText(std::shared_ptr<const std::string> text, ProgressSeam& progress);

  bool handlesCommand(CommandId command) const override;
  void onCommand(CommandId command) override;
  bool commandChecked(CommandId command) const override;

 signals:
  // Once per window, whether the user closes it or its main window is destroyed: the first
  // visible line and the character it begins with, as an offset of the file's text whichever
  // layout shows it.
  void closing(CBookViewFrame* frame, int firstVisibleLine, int firstVisibleChar);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void reportClosing(int firstVisibleLine, int firstVisibleChar);
  int firstVisibleLine() const;
  int firstVisibleChar() const;

  QPointer<CBookView> m_view;
  bool m_reported = false;
};
