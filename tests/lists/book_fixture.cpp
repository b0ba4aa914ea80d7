/*
 * Turns test books into a catalogue file on disk and makes numbered books in bulk.
 */
#include "book_fixture.h"

#include "support/dbase_writer.h"

std::string WriteBookCatalogue(const TempDir& folder, const std::vector<TestBook>& books) {
  std::vector<CatalogueRow> rows;
  for (const TestBook& book : books) {
    rows.push_back(MakeCatalogueRow(book.author, book.title, book.genre, book.size, book.fileName, book.disc,
                                    book.isNew));
  }
  return folder.write("textsr.dbf", WriteCatalogue(rows));
}

std::vector<TestBook> NumberedBooks(int count) {
  std::vector<TestBook> books;
  for (int i = 0; i < count; ++i) {
    const std::string number = std::to_string(i);
    // Number i is also the book's position, and so its row in an unsorted list; size, disc, genre
    // and newness keep their defaults.
    books.push_back({"Автор " + number, "Книга " + number, "F" + number});
  }
  return books;
}
