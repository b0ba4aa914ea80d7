#include "catalogue/text_dbase.h"

#include "catalogue/catalogue_layout.h"
#include "catalogue/field_decoding.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace {

constexpr std::size_t kHeaderLengthOffset = 8;
constexpr std::size_t kHeaderPrefixLength = 12;  // up to and including the record length

std::int16_t ReadInt16(std::string_view bytes, std::size_t offset) {
  const auto low = static_cast<unsigned char>(bytes[offset]);
  const auto high = static_cast<unsigned char>(bytes[offset + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

// The part of the record's bytes that belongs to a field; shorter or empty when the read was.
std::string_view FieldBytes(std::string_view record, std::size_t position, int width) {
  if (position >= record.size()) {
    return {};
  }
  return record.substr(position, static_cast<std::size_t>(width));
}

}  // namespace

Text_DBase::~Text_DBase() { m_file.close(); }

std::int32_t Text_DBase::open(const char* path, FileWindow window) {
  release();
  m_file.close();
  m_headerSize = 0;
  m_recordLength = 0;
  if (!m_file.open(path, window)) {
    return 0;
  }
  const std::string_view header = m_file.bytes(0, kHeaderPrefixLength);
  if (header.size() < kHeaderPrefixLength) {
    m_file.close();
    return 0;
  }
  const std::int16_t headerLength = ReadInt16(header, kHeaderLengthOffset);
  const std::int16_t recordLength = ReadInt16(header, kHeaderLengthOffset + 2);
  // A header that cannot be read with: records too short for the fields or longer than the
  // record buffer, or a header shorter than its fixed part or longer than the file.
  if (recordLength < kMinimumRecordLength || recordLength > kMaximumRecordLength ||
      headerLength < static_cast<std::int16_t>(kHeaderPrefixLength) || headerLength > m_file.size()) {
    m_file.close();
    return 0;
  }
  // entries + 1 slots must stay countable.
  const std::int64_t whole = (m_file.size() - headerLength) / recordLength;
  m_entries = static_cast<std::int32_t>(
      std::min<std::int64_t>(whole, std::numeric_limits<std::int32_t>::max() - 1));
  m_headerSize = headerLength + 1;
  m_recordLength = recordLength;
  return m_entries;
}

const CatalogueRecord* Text_DBase::get(std::int32_t i) {
  if (i > m_entries) {
    std::fputs("Text_DBase::get(), i > entries\n", stdout);
    std::exit(1);
  }
  if (i < 0 || i == m_entries) {
    return nullptr;
  }
  // The file may have been cut since it was opened: only what it still holds is read.
  m_file.refresh();
  Decode(recordBytes(i), m_record);
  return &m_record;
}

void Text_DBase::close() {
  release();
  m_file.close();
}

void Text_DBase::release() {
  m_entries = 0;
  m_record = CatalogueRecord();
}

void Text_DBase::Decode(std::string_view bytes, CatalogueRecord& decoded) {
  CatalogueRecord* record = &decoded;
  *record = CatalogueRecord();
  std::size_t position = 0;
  for (const CatalogueField& field : CatalogueLayout) {
    if (field.width == 0) {
      break;
    }
    const std::string_view data = FieldBytes(bytes, position, field.width);
    position += static_cast<std::size_t>(field.width);
    if (field.kind == FieldKind::Character) {
      const std::string_view text = TrimCharacterField(data);
      switch (field.destination) {
        case FieldDestination::Author: record->author = text; break;
        case FieldDestination::Title: record->title = text; break;
        case FieldDestination::Genre: record->genre = text; break;
        case FieldDestination::FileName: record->fileName = text; break;
        default: break;
      }
    } else {
      const std::int32_t value = ParseNumericField(data);
      switch (field.destination) {
        case FieldDestination::Size: record->size = value; break;
        case FieldDestination::Disc: record->disc = value; break;
        case FieldDestination::IsNew: record->isNew = value; break;
        default: break;
      }
    }
  }
}
