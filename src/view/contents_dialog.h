#pragma once

#include "view/display_text.h"

#include <QDialog>
#include <QPointer>

#include <vector>

class CBookView;
class QListWidget;

// The contents of a book: its headings in a list, the one the reader is in chosen. Enter or a
// double click on one scrolls the book there and closes the list; Escape closes it.
class CContentsDialog : public QDialog {
  Q_OBJECT

 public:
  CContentsDialog(CBookView& view, std::vector<BookHeading> headings);

  QListWidget* list() const { return m_list; }

 private:
  void go(int row);

  QPointer<CBookView> m_view;
  std::vector<BookHeading> m_headings;
  QListWidget* m_list;
};
