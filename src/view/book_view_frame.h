#pragma once

#include "reading/decoded_book.h"
#include "view/display_text.h"
#include "ui_base/command_target.h"

#include <QMdiSubWindow>
#include <QPointer>

#include <memory>
#include <optional>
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
  // The same for a book read in its code page, as the reader chose it (none: as the check found),
  // with its paragraph display if one was prepared for it (CBookView::prepareParagraphs).
  void LoadBook(DecodedBook book, std::optional<TextCodePage> choice, ProgressSeam& progress,
                PreparedDisplay prepared = PreparedDisplay());
  const DecodedBook& book() const { return m_book; }
  // The code page the reader chose for the book; none for the check's choice.
  std::optional<TextCodePage> codePageChoice() const { return m_codePageChoice; }
  // Reads the book's file again in another code page, keeping the place in the file at the top.
  void chooseCodePage(std::optional<TextCodePage> choice);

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
  DecodedBook m_book;
  std::optional<TextCodePage> m_codePageChoice;
  bool m_reported = false;
};
