#pragma once

#include "lists/list_columns.h"

#include <array>

// The book list's columns; column i shows these BookRecord texts in this order: title, author,
// genre, sizeText, fileName, discText, newText. Only the size sorts by number: the disc texts
// begin with the numero sign.
inline constexpr std::array<ColumnSpec, 7> BookListColumns = {{
    {"Название", kColumnFormatLeft, 150, 0},
    {"Автор", kColumnFormatLeft, 150, 0},
    {"Тип", kColumnFormatLeft, 80, 0},
    {"Размер", kColumnFormatLeft, 80, 1},
    {"Имя файла", kColumnFormatLeft, 100, 0},
    {"Диск", kColumnFormatLeft, 40, 0},
    {"Новое?", kColumnFormatLeft, 40, 0},
}};
