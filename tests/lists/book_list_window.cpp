/*
 * Shows the list in an MDI area and loads catalogues through an in-place operation, so that
 * messages and progress land in the recorders.
 */
#include "book_list_window.h"

#include "ui_base/long_operation_runner.h"

#include <gtest/gtest.h>

BookListWindow::BookListWindow() {
  QObject::connect(&frame.list(), &CListCtrlSort::bookChosen, [this](int recordIndex) { opened.push_back(recordIndex); });
  area.resize(900, 700);
  area.addSubWindow(&frame);
  frame.resize(850, 650);
  area.show();
}

void BookListWindow::load(const std::vector<TestBook>& books) {
  const std::string path = WriteBookCatalogue(folder, books);
  InPlaceOperation operation(messages, progress);
  // A failed ASSERT leaves only this function; the calling test runs on.
  ASSERT_EQ(list().LoadCatalogue(table, operation, path.c_str()), 1);
}

int BookListWindow::loadMissing() {
  InPlaceOperation operation(messages, progress);
  return list().LoadCatalogue(table, operation, folder.file("textsr.dbf").c_str());
}
