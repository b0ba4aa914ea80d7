#include "catalogue/book_table.h"

#include "catalogue/catalogue_record.h"
#include "catalogue/text_dbase.h"
#include "platform/cancel_signal.h"
#include "platform/codepage.h"
#include "platform/message_box.h"

#include <charconv>
#include <filesystem>
#include <string>
#include <new>
#include <string_view>

namespace {

constexpr std::string_view kNumeroSign = "\xB9";  // code page 1251
// Records between two looks at the cancel: a few hundred microseconds of reading.
constexpr std::int32_t kCancelStride = 4096;

// What "%d" writes after the prefix, without the cost of parsing a format.
std::string_view FormatNumber(char (&text)[16], std::string_view prefix, std::int32_t value) {
  prefix.copy(text, prefix.size());
  const auto written = std::to_chars(text + prefix.size(), text + sizeof text, value);
  return {text, static_cast<std::size_t>(written.ptr - text)};
}

// "Can't open textsr.dbf (/home/reader)": the message, then the folder that was looked in.
std::string CannotOpenMessage(const char* path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  const std::string folder = error ? std::string(".") : absolute.parent_path().string();
  return "Can't open textsr.dbf (" + folder + ")";
}

}  // namespace

BookTable::BookTable() = default;
BookTable::~BookTable() = default;

bool BookTable::load(const char* path, MessageBoxSeam& messages, CatalogueLoadListener& listener,
                     const CancelSignal* cancel, FileWindow window) {
  if (m_count > 0) {
    return false;
  }
  Text_DBase reader;
  const std::int32_t entries = reader.open(path, window);
  if (entries <= 0) {
    messages.show(CannotOpenMessage(path), "Error", MessageButtons::Ok, MessageOwner::Window);
    reader.release();
    listener.onOpenFailed();
    return false;
  }
  // Each record is constructed in place from the texts the reader parsed, so that the table's
  // memory is written once.
  m_records = m_storage.allocateArray<BookRecord>(static_cast<std::size_t>(entries));
  m_count = entries;
  listener.onRecordCount(m_count);
  for (std::int32_t i = 0; i < m_count; ++i) {
    if (cancel != nullptr && i % kCancelStride == 0 && cancel->requested()) {
      m_records = nullptr;
      m_count = 0;
      m_storage.release();
      reader.release();
      return false;
    }
    BookRecord* book = ::new (m_records + i) BookRecord;
    fill(*book, i, *reader.get(i));
    listener.onRecord(*book);
  }
  reader.release();
  return true;
}

void BookTable::fill(BookRecord& book, std::int32_t i, const CatalogueRecord& record) {
  char size[16];
  char disc[16];
  const BookTexts texts{record.title, record.author, record.genre, record.fileName,
                        FormatNumber(size, {}, record.size), FormatNumber(disc, kNumeroSign, record.disc)};
  // One block per record: every text zero-terminated, one after the other.
  char* block = static_cast<char*>(m_storage.allocate(BookRecord::BlockSize(texts), 1));
  book.placeTexts(block, texts);
  // The conversion keeps lengths and maps the zero byte to itself, so the four disc texts
  // convert in one go; the numbers are ours, and their texts come after them.
  OemToAnsi(block, static_cast<std::size_t>(book.sizeText().data() - block));

  book.recordIndex = i;
  book.size = record.size;
  book.disc = record.disc;
  book.isNew = record.isNew;
}
