#pragma once

#include <functional>

class BookTable;
class CListCtrlSort;
class QMouseEvent;
struct BookRecord;

// How a list opens a book: the main frame's open operation, with the book of the chosen row.
using OpenBookFunction = std::function<void(const BookRecord&)>;

// Opens the book whose record index the row's item data holds. A record index that the table
// does not hold (a history written elsewhere) opens nothing. Gives whether a book was handed on.
bool OpenBookOfRow(const CListCtrlSort& list, int row, const BookTable* table, const OpenBookFunction& open);

// The double-click of both lists: a left double-click on any cell of a row opens its book; false
// when no row is there (below the last one), so that the click gets the list's own handling.
bool OpenBookOnDoubleClick(const CListCtrlSort& list, const QMouseEvent& event, const BookTable* table,
                           const OpenBookFunction& open);
