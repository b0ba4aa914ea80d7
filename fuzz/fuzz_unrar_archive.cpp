// Opens arbitrary bytes as an archive with the readers themselves, in this process, and tests its
// first two files as the worker would, so that the sanitizers watch the readers and the header
// parsing. The readers map a file, so each input is written to one scratch file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive_handle.h"
#include "header_record.h"
#include "support/temp_dir.h"
#include "unrar_api.h"

namespace {

// Enough to cross several pieces; a compression bomb is cut short here rather than run for long.
constexpr std::uint64_t kMostBytesPerFile = 8u * 1024 * 1024;

// Each input in turn, in one scratch file.
std::string WriteScratchArchive(const std::uint8_t* data, std::size_t size) {
  static const TempDir folder;
  return folder.write("input.rar", std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = WriteScratchArchive(data, size);
  ArchiveFile file;
  if (!file.open(path)) {
    return 0;
  }
  int result = ERAR_UNKNOWN;
  auto archive = ArchiveHandle::open(std::move(file), RAR_OM_EXTRACT, result);
  if (!archive) {
    return 0;
  }
  for (int index = 0; index < 2; ++index) {
    ArchiveEntryInfo entry;
    if (archive->readHeader(entry) != ERAR_SUCCESS) {
      break;
    }
    RARHeaderData header{};
    FillHeaderRecord(entry, path, header);
    if (header.FileName[sizeof header.FileName - 1] != '\0' || header.ArcName[sizeof header.ArcName - 1] != '\0') {
      __builtin_trap();  // the names must end inside their fields
    }
    std::uint64_t received = 0;
    archive->processFile(RAR_TEST, [&received](unsigned char* piece, std::size_t length) {
      if (piece == nullptr || length == 0 || length > kUnpackChunkSize) {
        __builtin_trap();  // the reader promised a piece of bounded size
      }
      // Touch the first and last byte, so that a piece beyond its buffer shows under the sanitizers.
      volatile unsigned char edge = piece[0];
      edge = piece[length - 1];
      (void)edge;
      received += length;
      return received <= kMostBytesPerFile;
    });
  }
  return 0;
}
