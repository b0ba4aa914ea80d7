/*
 * Reads a whole RAR file into memory through unarr or libarchive and reports both in one result
 * form. ReadArchive picks the reader, whose loop takes a header, unpacks its data and appends the
 * entry only once that data is complete. On a failure the loop stops, and the result keeps the
 * entries read before it along with the stage and a message.
 */
#include "archive_readers.h"

#include <archive.h>
#include <archive_entry.h>
#include <unarr.h>

#include <memory>

namespace {

ReadBackResult ReadWithUnarr(const std::string& path) {
  ReadBackResult result;
  std::unique_ptr<ar_stream, decltype(&ar_close)> stream(ar_open_file(path.c_str()), &ar_close);
  if (!stream) {
    result.failure = ReadFailure::Open;
    result.message = "cannot open the file";
    return result;
  }
  // Declared after the stream it reads from, so it is destroyed first; swapping the two would
  // close the stream under an open archive.
  std::unique_ptr<ar_archive, decltype(&ar_close_archive)> archive(
      ar_open_rar_archive(stream.get()), &ar_close_archive);
  if (!archive) {
    result.failure = ReadFailure::Open;
    result.message = "not taken for a RAR archive";
    return result;
  }
  while (ar_parse_entry(archive.get())) {
    ReadBackEntry entry;
    const char* name = ar_entry_get_name(archive.get());
    entry.name = name != nullptr ? name : "";
    entry.data.resize(ar_entry_get_size(archive.get()));
    // An entry of size 0 has nothing to unpack and is accepted on its header alone.
    if (!entry.data.empty() &&
        !ar_entry_uncompress(archive.get(), entry.data.data(), entry.data.size())) {
      result.failure = ReadFailure::Data;
      result.message = "cannot unpack \"" + entry.name + "\"";
      return result;
    }
    result.entries.push_back(std::move(entry));
  }
  // The loop ends the same way at the true end and at a header unarr refuses; only this check
  // tells the two apart.
  if (!ar_at_eof(archive.get())) {
    result.failure = ReadFailure::Header;
    result.message = "entry refused before the end of the archive";
  }
  return result;
}

ReadBackResult ReadWithLibarchive(const std::string& path) {
  ReadBackResult result;
  std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                 &archive_read_free);
  archive_read_support_format_rar(reader.get());
  // Returns a copy of the result, including entries already read. It must run while the reader is
  // still open, since the text belongs to it.
  const auto fail = [&](ReadFailure failure) {
    result.failure = failure;
    const char* text = archive_error_string(reader.get());
    result.message = text != nullptr ? text : "no message";
    return result;
  };
  if (archive_read_open_filename(reader.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    return fail(ReadFailure::Open);
  }
  for (;;) {
    archive_entry* header = nullptr;
    const int status = archive_read_next_header(reader.get(), &header);
    if (status == ARCHIVE_EOF) {
      return result;
    }
    // A warning still delivers a usable header, so the entry is read on.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      return fail(ReadFailure::Header);
    }
    ReadBackEntry entry;
    const char* name = archive_entry_pathname(header);
    entry.name = name != nullptr ? name : "";
    std::uint8_t buffer[16 * 1024];
    for (;;) {
      const la_ssize_t got = archive_read_data(reader.get(), buffer, sizeof buffer);
      if (got < 0) {
        return fail(ReadFailure::Data);
      }
      if (got == 0) {
        break;
      }
      // Data arrives in pieces of at most 16 KB: 40,000 bytes take at least three reads, then a
      // read of 0 ends the entry.
      entry.data.insert(entry.data.end(), buffer, buffer + got);
    }
    result.entries.push_back(std::move(entry));
  }
}

}  // namespace

// These names also end the names of parameterised tests, so keep them to letters, digits and
// underscores.
std::string ReaderName(ArchiveReader reader) {
  return reader == ArchiveReader::Unarr ? "unarr" : "libarchive";
}

ReadBackResult ReadArchive(ArchiveReader reader, const std::string& path) {
  return reader == ArchiveReader::Unarr ? ReadWithUnarr(path) : ReadWithLibarchive(path);
}

void PrintTo(ArchiveReader reader, std::ostream* out) { *out << ReaderName(reader); }
