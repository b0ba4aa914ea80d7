// Reads the first file of an archive through a given libunrar.so, as the program does, and
// checks that this process never mapped a RAR reader: the smoke test of the package runs it
// against the installed library, which must find its worker beside itself.
//   read-first-file <libunrar.so> <archive>    prints the size of the first file
#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "unrar/unrar_api.h"

namespace {

unsigned long g_received = 0;

int CountData(unsigned char*, int size) {
  g_received += static_cast<unsigned long>(size);
  return 1;
}

template <typename Function>
Function Resolve(void* library, const char* name) {
  return reinterpret_cast<Function>(::dlsym(library, name));
}

bool MapsAReader() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("libunarr") != std::string::npos || line.find("libarchive") != std::string::npos) {
      std::fprintf(stderr, "read-first-file: this process maps %s\n", line.c_str());
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: read-first-file <libunrar.so> <archive>\n");
    return 2;
  }
  void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "read-first-file: %s\n", ::dlerror());
    return 1;
  }
  const auto open = Resolve<decltype(&RAROpenArchive)>(library, "RAROpenArchive");
  const auto readHeader = Resolve<decltype(&RARReadHeader)>(library, "RARReadHeader");
  const auto process = Resolve<decltype(&RARProcessFile)>(library, "RARProcessFile");
  const auto setCallback = Resolve<decltype(&RARSetProcessDataProc)>(library, "RARSetProcessDataProc");
  const auto close = Resolve<decltype(&RARCloseArchive)>(library, "RARCloseArchive");
  if (open == nullptr || readHeader == nullptr || process == nullptr || setCallback == nullptr || close == nullptr) {
    std::fprintf(stderr, "read-first-file: %s lacks an entry point\n", argv[1]);
    return 1;
  }
  std::string name = argv[2];
  RAROpenArchiveData data{};
  data.ArcName = name.data();
  data.OpenMode = RAR_OM_EXTRACT;
  RarHandle archive = open(&data);
  if (archive == nullptr) {
    std::fprintf(stderr, "read-first-file: open result %u\n", data.OpenResult);
    return 1;
  }
  setCallback(archive, CountData);
  RARHeaderData header{};
  int result = readHeader(archive, &header);
  if (result == ERAR_SUCCESS) {
    result = process(archive, RAR_TEST, nullptr, nullptr);
  }
  close(archive);
  if (result != ERAR_SUCCESS || g_received != header.UnpSize) {
    std::fprintf(stderr, "read-first-file: result %d after %lu of %u bytes\n", result, g_received, header.UnpSize);
    return 1;
  }
  if (MapsAReader()) {
    return 1;
  }
  std::printf("%lu\n", g_received);
  return 0;
}
