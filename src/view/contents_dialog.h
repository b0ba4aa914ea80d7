#pragma once

#include "view/display_text.h"

#include <QDialog>
#include <QPointer>

#include <vector>

class CBookView;
class QListWidget;

// The contents of a book: its headings in a list, the one the reader is in chosen. Enter or a
// double click on one scrolls the book there and closes the list; Escape closes it. A dialog of
// the book's main window, as wide and tall as its headings want within the screen: a heading
// too long for it is cut with an ellipsis and shows whole as a tooltip.
class CContentsDialog : public QDialog {
  Q_OBJECT

 public:
  CContentsDialog(CBookView& view, std::vector<BookHeading> headings);

  QListWidget* list() const { return m_list; }
  // Whether the row's heading shows cut.
  bool headingCut(int row) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void go(int row);
  // The size the headings want, within the part of the screen a window may take.
  QSize wantedSize() const;

  QPointer<CBookView> m_view;
  std::vector<BookHeading> m_headings;
  QListWidget* m_list;
};
