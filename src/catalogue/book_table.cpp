#include "catalogue/book_table.h"

#include "catalogue/catalogue_record.h"
#include "catalogue/text_dbase.h"
#include "platform/codepage.h"
#include "platform/message_box.h"

#include <charconv>
#include <cstring>

namespace {

constexpr std::string_view kNumeroSign = "\xB9";  // code page 1251
constexpr std::string_view kYes = "\xC4\xE0";       // "Да" in code page 1251
constexpr std::string_view kNo = "";  // empty, yet zero-terminated like every other text

}  // namespace

BookTable::BookTable() = default;
BookTable::~BookTable() = default;

BookTable& BookTable::instance() {
  // Never destroyed: records are referred to until the very end of the process.
  static BookTable* const table = new BookTable;
  return *table;
}

bool BookTable::load(const char* path, MessageBoxSeam& messages, CatalogueLoadListener& listener) {
  if (m_count > 0) {
    return false;
  }
  Text_DBase reader;
  const std::int32_t entries = reader.open(path);
  if (entries <= 0) {
    messages.show("Can't open textsr.dbf", "Error", MessageButtons::Ok, MessageOwner::Window);
    reader.release();
    listener.onOpenFailed();
    return false;
  }
  m_records = m_storage.createArray<BookRecord>(static_cast<std::size_t>(entries));
  m_count = entries;
  listener.onRecordCount(m_count);
  for (std::int32_t i = 0; i < m_count; ++i) {
    fill(m_records[static_cast<std::size_t>(i)], i, *reader.get(i));
    listener.onRecord(m_records[static_cast<std::size_t>(i)]);
  }
  reader.release();
  return true;
}

void BookTable::fill(BookRecord& book, std::int32_t i, const CatalogueRecord& record) {
  book.recordIndex = i;
  book.title = keepConverted(record.title);
  book.author = keepConverted(record.author);
  book.genre = keepConverted(record.genre);
  book.fileName = keepConverted(record.fileName);
  book.size = record.size;
  book.sizeText = keepNumber({}, record.size);
  book.disc = record.disc;
  book.discText = keepNumber(kNumeroSign, record.disc);
  book.isNew = record.isNew;
  book.newText = record.isNew != 0 ? kYes : kNo;
}

std::string_view BookTable::keepConverted(const char* oemText) {
  const std::size_t length = std::strlen(oemText);
  char* copy = m_storage.copyText({oemText, length});
  OemToAnsi(copy, length);
  return {copy, length};
}

std::string_view BookTable::keepNumber(std::string_view prefix, std::int32_t value) {
  // What "%d" writes, without the cost of parsing a format.
  char text[16];
  prefix.copy(text, prefix.size());
  const auto written = std::to_chars(text + prefix.size(), text + sizeof text, value);
  const std::string_view formatted(text, static_cast<std::size_t>(written.ptr - text));
  return {m_storage.copyText(formatted), formatted.size()};
}
