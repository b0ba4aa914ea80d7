#pragma once

#include "lists/list_text_source.h"

#include <memory>
#include <string_view>

class BookTable;

// The book list's search on the catalogue file's bytes (code page 866): each byte is compared
// through the table that converts it to 1251 and folds it (or none), each cell within its field, so
// that an item matches exactly when the first columnCount of its list texts hold the pattern,
// and no text is made. Records cut short by a change of the file are decoded and searched as texts.
std::unique_ptr<ListRowMatcher> MatchCatalogueRows(const BookTable& table, int columnCount, std::string_view pattern,
                                                   const unsigned char* fold);
