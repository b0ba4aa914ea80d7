/*
 * Reads and writes the comma-ended width text, one field per column index.
 */
#include "lists/column_width_text.h"

std::string_view ColumnWidthField(std::string_view stored, int column) {
  std::size_t start = 0;
  // With "70,350,250," and column 1, start stops at 3 and the result is "350"; column 3 starts at
  // the text's end and gives an empty field.
  for (int comma = 0; comma < column; ++comma) {
    const std::size_t found = stored.find(',', start);
    if (found == std::string_view::npos) {
      return {};
    }
    start = found + 1;
  }
  const std::size_t end = stored.find(',', start);
  return stored.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::string FormatColumnWidths(std::span<const int> widths) {
  std::string text;
  for (const int width : widths) {
    text += std::to_string(width);
    text += ',';
  }
  return text;
}
