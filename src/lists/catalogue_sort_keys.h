#pragma once

#include <cstdint>

class BookTable;
struct ColumnSortKeys;

// The sort keys of a book list column (BookListColumns) for records 0 to count - 1, read from the
// catalogue file's bytes instead of from the list's texts, and equal to what ReadColumnSortKeys
// reads from those texts (the texts themselves stay out). false for a column it does not know
// this way: the size as a text, a number read from any other column.
bool ReadCatalogueSortKeys(const BookTable& table, int column, bool numeric, std::int32_t count, ColumnSortKeys& keys);
