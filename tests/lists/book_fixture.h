#pragma once

#include "catalogue/book_table.h"
#include "support/temp_dir.h"

#include <string>
#include <vector>

// A book as a test writes it into a catalogue (UTF-8 texts).
struct TestBook {
  std::string author;
  std::string title;
  std::string fileName = "BOOK";
  std::int32_t size = 100;
  std::int32_t disc = 1;
  std::int32_t isNew = 0;
  std::string genre = "Роман";
};

// Writes the books as textsr.dbf in the folder and gives its path.
std::string WriteBookCatalogue(const TempDir& folder, const std::vector<TestBook>& books);

// Books named "Книга <i>" by "Автор <i>", file "F<i>", for lists that only need many rows.
std::vector<TestBook> NumberedBooks(int count);
