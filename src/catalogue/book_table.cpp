#include "catalogue/book_table.h"

#include "catalogue/catalogue_record.h"
#include "catalogue/text_dbase.h"
#include "platform/cancel_signal.h"
#include "platform/codepage.h"
#include "platform/message_box.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <new>
#include <string_view>
#include <typeinfo>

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

// The texts of a parsed record, the numbers' texts written into the two buffers.
BookTexts TextsOf(const CatalogueRecord& record, char (&size)[16], char (&disc)[16]) {
  return {record.title, record.author, record.genre, record.fileName,
          FormatNumber(size, {}, record.size), FormatNumber(disc, kNumeroSign, record.disc)};
}

// Copies the texts into the block and converts the disc's ones: the conversion keeps lengths and
// maps the zero byte to itself, so the four disc texts convert in one go; the numbers are ours,
// and their texts come after them.
void PlaceTexts(BookRecord& book, char* block, const BookTexts& texts) {
  book.placeTexts(block, texts);
  OemToAnsi(block, static_cast<std::size_t>(book.sizeText().data() - block));
}

void SetNumbers(BookRecord& book, std::int32_t i, const CatalogueRecord& record) {
  book.recordIndex = i;
  book.size = record.size;
  book.disc = record.disc;
  book.isNew = record.isNew;
}

}  // namespace

void CatalogueLoadListener::onRecords(const BookTable& table, std::int32_t first, std::int32_t end) {
  if (typeid(*this) == typeid(CatalogueLoadListener)) {
    return;  // the plain listener hears nothing: no record is made for it
  }
  for (std::int32_t i = first; i < end; ++i) {
    onRecord(table[i]);
  }
}

BookTable::BookTable() = default;
BookTable::~BookTable() = default;

bool BookTable::load(const char* path, MessageBoxSeam& messages, CatalogueLoadListener& listener,
                     const CancelSignal* cancel, FileWindow window) {
  if (m_count > 0) {
    return false;
  }
  const std::int32_t entries = m_file.open(path, window);
  if (entries <= 0) {
    messages.show(CannotOpenMessage(path), "Error", MessageButtons::Ok, MessageOwner::Window);
    m_file.close();
    listener.onOpenFailed();
    return false;
  }
  m_groups.reset(new std::atomic<const BookRecord*>[static_cast<std::size_t>(entries / kGroupSize + 1)]());
  m_count = entries;
  listener.onRecordCount(m_count);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  for (std::int32_t first = 0; first < m_count; first += kCancelStride) {
    if (cancel != nullptr && cancel->requested()) {
      clear();
      return false;
    }
    const std::int32_t end = std::min(m_count, first + kCancelStride);
    // Every page once, so that the file is read now, under the load's bar, and not by the first
    // sort or search; the pages stay the page cache's.
    const std::string_view from = recordBytes(first);
    const std::string_view to = recordBytes(end - 1);
    if (!from.empty() && !to.empty()) {
      for (const char* at = from.data(); at < to.data() + to.size(); at += page) {
        static_cast<void>(*reinterpret_cast<const volatile char*>(at));
      }
    }
    listener.onRecords(*this, first, end);
  }
  return true;
}

void BookTable::clear() {
  m_count = 0;
  m_groups.reset();
  m_storage.release();
  m_file.close();
}

const BookRecord* BookTable::makeGroup(std::int32_t group) const {
  const std::lock_guard lock(m_making);
  std::atomic<const BookRecord*>& slot = m_groups[static_cast<std::size_t>(group)];
  if (const BookRecord* made = slot.load(std::memory_order_acquire)) {
    return made;  // made by another thread meanwhile
  }
  const std::int32_t first = group * kGroupSize;
  const std::int32_t end = std::min(m_count, first + kGroupSize);
  // A cut since the last look reads as the reader reads it.
  refreshFile();
  BookRecord* records = m_storage.allocateArray<BookRecord>(static_cast<std::size_t>(kGroupSize));
  for (std::int32_t i = first; i < end; ++i) {
    CatalogueRecord record;
    Text_DBase::Decode(recordBytes(i), record);
    char size[16];
    char disc[16];
    const BookTexts texts = TextsOf(record, size, disc);
    BookRecord* book = ::new (records + (i - first)) BookRecord;
    PlaceTexts(*book, static_cast<char*>(m_storage.allocate(BookRecord::BlockSize(texts), 1)), texts);
    SetNumbers(*book, i, record);
  }
  slot.store(records, std::memory_order_release);
  return records;
}

BookRecord BookTable::decode(std::int32_t i, std::string& storage) const { return DecodeRecord(recordBytes(i), i, storage); }

BookRecord BookTable::DecodeRecord(std::string_view bytes, std::int32_t i, std::string& storage) {
  CatalogueRecord record;
  Text_DBase::Decode(bytes, record);
  char size[16];
  char disc[16];
  const BookTexts texts = TextsOf(record, size, disc);
  BookRecord book;
  storage.resize(BookRecord::BlockSize(texts));
  PlaceTexts(book, storage.data(), texts);
  SetNumbers(book, i, record);
  return book;
}
