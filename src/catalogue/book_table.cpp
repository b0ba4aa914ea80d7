#include "catalogue/book_table.h"

#include "catalogue/catalogue_record.h"
#include "catalogue/text_dbase.h"
#include "platform/cancel_signal.h"
#include "platform/codepage.h"
#include "platform/message_box.h"

#include <charconv>
#include <filesystem>
#include <string>
#include <iterator>
#include <new>
#include <string_view>

namespace {

constexpr std::string_view kNumeroSign = "\xB9";  // code page 1251
constexpr std::string_view kYes = "\xC4\xE0";       // "Да" in code page 1251
constexpr std::string_view kNo = "";  // empty, yet zero-terminated like every other text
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
  const std::string_view texts[] = {record.title, record.author, record.genre, record.fileName,
                                    FormatNumber(size, {}, record.size),
                                    FormatNumber(disc, kNumeroSign, record.disc)};
  constexpr std::size_t kConverted = 4;  // the disc's texts; the numbers are ours
  // One block per record: every text zero-terminated, one after the other.
  std::size_t total = 0;
  for (const std::string_view text : texts) {
    total += text.size() + 1;
  }
  char* block = static_cast<char*>(m_storage.allocate(total, 1));
  std::string_view kept[std::size(texts)];
  char* next = block;
  for (std::size_t t = 0; t < std::size(texts); ++t) {
    texts[t].copy(next, texts[t].size());
    next[texts[t].size()] = '\0';
    kept[t] = {next, texts[t].size()};
    next += texts[t].size() + 1;
  }
  // The conversion keeps lengths and maps the zero byte to itself, so the four disc texts
  // convert in one go.
  OemToAnsi(block, static_cast<std::size_t>(kept[kConverted].data() - block));

  book.recordIndex = i;
  book.title = kept[0];
  book.author = kept[1];
  book.genre = kept[2];
  book.fileName = kept[3];
  book.size = record.size;
  book.sizeText = kept[4];
  book.disc = record.disc;
  book.discText = kept[5];
  book.isNew = record.isNew;
  book.newText = record.isNew != 0 ? kYes : kNo;
}
