#pragma once

#include "app/catalogue_folder.h"
#include "platform/drive_table.h"
#include "reading/decoded_book.h"
#include "retrieval/disc_location.h"
#include "view/display_text.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CancelSignal;
class ProgressSeam;

// The books that the last session left open, made ready on the work pool from the start of the
// next one, while its windows are built and its catalogue loads: each book's record is read from
// the catalogue file, its archive located where nobody watches (no prompt for a missing disc),
// unpacked, decoded and laid out in paragraphs. Opening the book later locates it as ever (the
// disc check, its prompt) and takes what was made when it is of the same archive, code page and
// layout; when the early work failed, the opening does it all again, with its messages.
class EarlyBooks {
 public:
  using ArchiveBytesSource = std::function<std::shared_ptr<CopySource>(const BookArchiveLocation&)>;

  // A book to make ready: its record index, and the code page and layout it will be shown in.
  struct Request {
    std::int32_t recordIndex = 0;
    std::optional<TextCodePage> codePage;
    BookLayout layout = BookLayout::Paragraphs;
  };
  // What the opening of the book takes.
  struct Ready {
    DecodedBook text;
    PreparedDisplay display;
  };
  class Book;

  EarlyBooks() = default;
  EarlyBooks(const EarlyBooks&) = delete;
  EarlyBooks& operator=(const EarlyBooks&) = delete;
  // Cancels the work still under way and waits for it.
  ~EarlyBooks();

  // Starts the work for each book on the work pool, but for those whose work waits to be taken.
  void start(const CatalogueFile& catalogue, const std::vector<Request>& books, char drive, const DriveTable& drives,
             ArchiveBytesSource bytes);
  // The work for the book, when there is one for its record with that code page and layout;
  // handed out once. Nothing otherwise.
  std::unique_ptr<Book> take(const Request& book);

  // One book's work, shared by the thread that does it and whoever waits for it.
  struct State;

 private:
  std::vector<std::shared_ptr<State>> m_books;
};

class EarlyBooks::Book {
 public:
  explicit Book(std::shared_ptr<State> state) : m_state(std::move(state)) {}
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;
  // Ends the work, if it still runs, and drops what it made.
  ~Book();

  // Waits for the work, its bar shown on progress meanwhile (from where it has got to), until it
  // ends, the cancel is requested or it turns out to be of another archive: the text when it was
  // made of that archive; nothing when the work failed, was of another archive or was cancelled
  // (then it ends too). For the operation's thread, once.
  std::optional<Ready> wait(const BookArchiveLocation& archive, ProgressSeam& progress, const CancelSignal& cancel);
  // The work has ended (take does not wait).
  bool ended() const;
  // What the work made of that archive, once it has ended; nothing otherwise, or once more.
  std::optional<Ready> take(const BookArchiveLocation& archive);

 private:
  std::shared_ptr<State> m_state;
};
