#pragma once

#include "lists/book_list_find_dialog.h"

#include <QPointer>

#include <string>

// What the book list's find remembers: the open dialog (it deletes itself, so the pointer goes
// empty with it) and the last search, which outlives the dialog for Find next.
struct FindState {
  QPointer<CBookListFindDialog> findDialog;
  std::string searchText;  // code page 1251, at most 127 characters
  bool matchCase = false;
  bool searchDown = true;
};
