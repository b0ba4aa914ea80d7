/*
 * Builds a dBase III table in memory: a 32-byte header, a 32-byte descriptor for each entry of
 * kFields, a terminator byte, then records of fixed width. The options change numbers in the
 * header or drop the last byte, but not the layout of the records, so a header can be made to
 * disagree with its data. MakeCatalogueRow converts texts to code page 866 beforehand;
 * WriteCatalogue copies a row's bytes without converting them.
 */
#include "support/dbase_writer.h"

#include "support/recode.h"


#include <algorithm>
#include <cstring>

namespace {

struct FieldDescriptor {
  const char* name;
  char type;
  std::uint8_t width;
};

// The widths add up to 104, and the deletion flag makes a record 105 bytes. That number stands by
// itself in WriteCatalogue, so a change of width must be carried there too.
constexpr FieldDescriptor kFields[] = {
    {"AUTHOR", 'C', 20}, {"TITLE", 'C', 55}, {"GENRE", 'C', 10}, {"SIZE", 'N', 8},
    {"FILENAME", 'C', 8}, {"DISC", 'N', 2},  {"NEW", 'N', 1},
};

void PutLittleEndian(std::vector<unsigned char>& out, std::size_t offset, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    // Low byte first: 105 in two bytes is 0x69, 0x00.
    out[offset + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
  }
}

void AppendField(std::vector<unsigned char>& out, const std::string& text, const FieldDescriptor& field) {
  const std::size_t width = field.width;
  const std::string cut = text.substr(0, width);
  // The text is cut first, so this subtraction cannot wrap below zero. For SIZE, "345" gets five
  // blanks in front.
  const std::string padding(width - cut.size(), ' ');
  const std::string value = field.type == 'N' ? padding + cut : cut + padding;
  out.insert(out.end(), value.begin(), value.end());
}

}  // namespace

std::vector<unsigned char> WriteCatalogue(const std::vector<CatalogueRow>& rows,
                                          const CatalogueFileOptions& options) {
  constexpr std::size_t kFieldCount = std::size(kFields);
  constexpr std::size_t kHeaderLength = 32 + 32 * kFieldCount + 1;
  std::vector<unsigned char> out(kHeaderLength, 0);
  out[0] = 0x03;  // dBase III without memo
  out[1] = 98;    // last update 1998-05-11
  out[2] = 5;
  out[3] = 11;
  PutLittleEndian(out, 4, options.headerRecordCount.value_or(static_cast<std::uint32_t>(rows.size())), 4);
  // The cast keeps the bits of a negative override: -1 is written as 0xFF, 0xFF.
  PutLittleEndian(out, 8, static_cast<std::uint16_t>(options.headerLength.value_or(kHeaderLength)), 2);
  PutLittleEndian(out, 10, static_cast<std::uint16_t>(options.recordLength.value_or(105)), 2);
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    unsigned char* descriptor = &out[32 + 32 * i];
    // The buffer starts as zeros, so a name shorter than its 11 bytes is already padded.
    std::memcpy(descriptor, kFields[i].name, std::strlen(kFields[i].name));
    descriptor[11] = static_cast<unsigned char>(kFields[i].type);
    descriptor[16] = kFields[i].width;
  }
  out[kHeaderLength - 1] = 0x0D;

  out.reserve(out.size() + rows.size() * 105 + 1);
  for (const CatalogueRow& row : rows) {
    out.push_back(static_cast<unsigned char>(row.deletionFlag));
    // Must keep the order of kFields, because one index picks both the text and its field.
    const std::string* texts[] = {&row.author, &row.title, &row.genre, &row.size,
                                  &row.fileName, &row.disc, &row.isNew};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      AppendField(out, *texts[i], kFields[i]);
    }
  }
  if (options.endOfFileByte) {
    out.push_back(0x1A);
  }
  return out;
}

// If Recode gives no result, the text passes through unchanged.
std::string Utf8ToOem(const std::string& utf8) { return Recode(utf8, "UTF-8", "CP866").value_or(utf8); }

CatalogueRow MakeCatalogueRow(const std::string& authorUtf8, const std::string& titleUtf8,
                              const std::string& genreUtf8, std::int32_t size,
                              const std::string& fileName, std::int32_t disc, std::int32_t isNew) {
  CatalogueRow row;
  row.author = Utf8ToOem(authorUtf8);
  row.title = Utf8ToOem(titleUtf8);
  row.genre = Utf8ToOem(genreUtf8);
  row.size = std::to_string(size);
  row.fileName = Utf8ToOem(fileName);
  row.disc = std::to_string(disc);
  row.isNew = std::to_string(isNew);
  return row;
}
