// Opens arbitrary bytes as an archive with the readers in the archive's worker, and tests its
// first two files as the program would, filling the API's header record: whatever the worker
// meets, the library must give a result code and stay sound. The worker opens a path, so each
// input is written to one scratch file. The stall period is short, as in the tests: an input that
// makes a reader hang would otherwise cost the published period each time.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "header_record.h"
#include "support/temp_dir.h"
#include "unrar_api.h"
#include "worker_archive.h"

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

// The real worker, beside this program. Far more than the worker takes to start and to answer
// a request, even on a busy machine.
const WorkerLaunch& Launch() {
  static const WorkerLaunch launch = [] {
    WorkerLaunch made;
    made.executable = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "pagorin-unrar-worker").string();
    made.stallPeriod = std::chrono::milliseconds(250);
    return made;
  }();
  return launch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = WriteScratchArchive(data, size);
  int result = ERAR_UNKNOWN;
  auto archive = WorkerArchive::open(Launch(), path, RAR_OM_EXTRACT, result);
  if (!archive) {
    return 0;
  }
  archive->setDataCallback(CountData);
  for (int file = 0; file < 2; ++file) {
    ArchiveEntryInfo entry;
    if (archive->readHeader(entry) != ERAR_SUCCESS) {
      break;
    }
    RARHeaderData header{};
    FillHeaderRecord(entry, archive->archiveName(), header);
    if (header.FileName[sizeof header.FileName - 1] != '\0' ||
        header.ArcName[sizeof header.ArcName - 1] != '\0') {
      __builtin_trap();  // the names must end inside their fields
    }
    g_received = 0;
    archive->processFile(RAR_TEST);
  }
  return 0;
}
