// The disc image reader on arbitrary files: the sector layouts, the volume descriptors, the
// whole tree and a little of every file. Nothing may read outside its buffers, loop or grow
// without bound, whatever the image says.
#include "discs/iso_volume.h"
#include "discs/sector_source.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int InputFile() {
  static const int fd = [] {
    const int created = ::memfd_create("fuzz_iso_volume", 0);
    if (created < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    return created;
  }();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = InputFile();
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  std::string error;
  // The same bytes as a cue sheet, which names a file that is not there.
  sector_layout::ParseCueSheet(std::string(reinterpret_cast<const char*>(data), size), error);
  std::unique_ptr<SectorSource> sectors = SectorSource::open(::dup(fd), "input.iso", "/nonexistent", error);
  if (!sectors) {
    return 0;
  }
  // Small limits, so that a run spends its time on the parsing.
  const IsoVolume::Limits limits{4096, 16, 4u << 20};
  std::unique_ptr<IsoVolume> volume = IsoVolume::open(std::move(sectors), error, limits);
  if (!volume) {
    return 0;
  }
  std::string bytes;
  for (IsoVolume::Index i = 0; i < volume->entryCount(); ++i) {
    const IsoVolume::Entry& entry = volume->entry(i);
    volume->find(entry.name);
    if (!entry.directory) {
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(entry.size, 4096)));
      volume->read(i, 0, bytes.size(), bytes.data(), error);
    }
  }
  return 0;
}
