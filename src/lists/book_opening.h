#pragma once

#include <cstdint>
#include <optional>

class BookTable;
class CListCtrlSort;
class QKeyEvent;
class QMouseEvent;

// The record index that the row's item data holds, when the row is there and the table holds
// that record; nothing otherwise (a history written elsewhere may name any number).
std::optional<std::int32_t> BookOfRow(const CListCtrlSort& list, int row, const BookTable* table);

// The row of both lists' double-click: a left double-click on any cell of a row. Nothing when no
// row is there (below the last one), so that the click gets the list's own handling.
std::optional<int> RowOfDoubleClick(const CListCtrlSort& list, const QMouseEvent& event);

// A double click on a row chooses its book (the list's bookChosen). False when no row is there,
// so that the click gets the list's own handling.
bool ChooseBookOfDoubleClick(CListCtrlSort& list, const QMouseEvent& event, const BookTable* table);

// Enter chooses the selected row's book, or the book of the row with the focus frame: the arrows
// never select a lone row. False when the key chose nothing, so that the list handles it.
bool ChooseBookOfEnter(CListCtrlSort& list, const QKeyEvent& event, const BookTable* table);
