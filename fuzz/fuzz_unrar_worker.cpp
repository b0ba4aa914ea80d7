// Opens arbitrary bytes as an archive through the whole UnRAR API, with the readers in the
// archive's worker, and tests its first two files as the program would: whatever the worker
// meets, the library must give a result code and stay sound. The API takes a path, so each
// input is written to one scratch file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/temp_dir.h"
#include "unrar_api.h"

namespace {

// Enough to cross several pieces; a compression bomb is cut short here rather than run for long.
constexpr std::uint64_t kMostBytesPerFile = 8u * 1024 * 1024;
std::uint64_t g_received = 0;

int CountData(unsigned char* address, int size) {
  if (address == nullptr || size <= 0) {
    __builtin_trap();  // the library promised a piece of data
  }
  // Touch the first and last byte, so that a piece beyond its buffer shows under the sanitizers.
  volatile unsigned char edge = address[0];
  edge = address[size - 1];
  (void)edge;
  g_received += static_cast<std::uint64_t>(size);
  return g_received > kMostBytesPerFile ? -1 : 1;
}

// Each input in turn, in one scratch file.
std::string WriteScratchArchive(const std::uint8_t* data, std::size_t size) {
  static const TempDir folder;
  return folder.write("input.rar", std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = WriteScratchArchive(data, size);
  std::string name = path;
  char comment[256];
  RAROpenArchiveData open{};
  open.ArcName = name.data();
  open.OpenMode = RAR_OM_EXTRACT;
  open.CmtBuf = comment;
  open.CmtBufSize = sizeof comment;
  RarHandle handle = RAROpenArchive(&open);
  if (handle == nullptr) {
    return 0;
  }
  RARSetProcessDataProc(handle, CountData);
  for (int file = 0; file < 2; ++file) {
    RARHeaderData header{};
    if (RARReadHeader(handle, &header) != ERAR_SUCCESS) {
      break;
    }
    if (header.FileName[sizeof header.FileName - 1] != '\0' ||
        header.ArcName[sizeof header.ArcName - 1] != '\0') {
      __builtin_trap();  // the names must end inside their fields
    }
    g_received = 0;
    RARProcessFile(handle, RAR_TEST, nullptr, nullptr);
  }
  RARSetProcessDataProc(handle, nullptr);
  RARCloseArchive(handle);
  return 0;
}
