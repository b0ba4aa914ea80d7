/*
 * Chooses the reader for an archive by its signature and checks the main header before handing the
 * file over. RAR 1.5 to 4.x goes to UnarrReader, RAR 5 to LibarchiveReader. A null return comes
 * with the API's code in `result`.
 */
#include "archive_opener.h"

#include <array>
#include <cstdint>

#include "archive_file.h"
#include "archive_format.h"
#include "libarchive_reader.h"
#include "rar4_headers.h"
#include "rar5_headers.h"
#include "unarr_reader.h"
#include "unrar_api.h"

namespace {

int ResultOf(HeaderState state) {
  switch (state) {
    case HeaderState::Intact:
      return ERAR_SUCCESS;
    case HeaderState::Encrypted:
      return ERAR_MISSING_PASSWORD;
    case HeaderState::Damaged:
      break;
  }
  return ERAR_BAD_DATA;
}

}  // namespace

std::unique_ptr<ArchiveReader> OpenArchiveReader(ArchiveFile file, int& result) {
  std::array<std::uint8_t, kLongestRarSignature> signature{};
  // The count matters because the buffer is zero-filled: a file cut after six signature bytes
  // would otherwise seem to have the seventh, 0x00, of the older format.
  const std::size_t got = file.readAt(0, signature.data(), signature.size());
  switch (DetectArchiveFormat(signature.data(), got)) {
    case ArchiveFormat::Rar4:
      // The check needs the file's bytes, so it comes before the move into the reader.
      result = ResultOf(CheckRar4MainHeader(file));
      if (result != ERAR_SUCCESS) {
        return nullptr;
      }
      return UnarrReader::open(std::move(file), result);
    case ArchiveFormat::Rar5:
      result = ResultOf(CheckRar5MainHeader(file));
      if (result != ERAR_SUCCESS) {
        return nullptr;
      }
      return LibarchiveReader::open(std::move(file), result);
    case ArchiveFormat::NotRar:
      break;
  }
  result = ERAR_BAD_ARCHIVE;
  return nullptr;
}
