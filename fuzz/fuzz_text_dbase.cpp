// The catalogue reader on arbitrary files: open, every record, the end index, release. Nothing
// may read or write outside its buffers, whatever the header says.
#include "catalogue/text_dbase.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// One in-memory file for the whole run, rewritten for every input.
int InputFile() {
  static const int fd = [] {
    const int created = ::memfd_create("fuzz_text_dbase", 0);
    if (created < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    return created;
  }();
  return fd;
}

// Reads every byte of the text, so that a view beyond the reader's buffer is caught.
void Touch(std::string_view text) {
  volatile unsigned sum = 0;
  for (const char c : text) {
    sum = sum + static_cast<unsigned char>(c);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = InputFile();
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  Text_DBase reader;
  const std::int32_t entries = reader.open(path.c_str());
  if (entries < 0 || entries != reader.entries()) {
    std::abort();
  }
  for (std::int32_t i = 0; i < entries; ++i) {
    const CatalogueRecord* record = reader.get(i);
    if (record == nullptr) {
      std::abort();
    }
    Touch(record->title);
    Touch(record->author);
    Touch(record->genre);
    Touch(record->fileName);
  }
  if (reader.get(entries) != nullptr) {
    std::abort();
  }
  reader.release();
  return 0;
}
