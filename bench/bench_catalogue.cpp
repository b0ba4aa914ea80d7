// The catalogue load (reader and book table) beside reading the same file whole with fread, on a
// synthetic catalogue of a million records that make-catalogue writes once.
#include "catalogue/book_table.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::filesystem::path ToolFolder() {
  if (const char* configured = std::getenv("PAGORIN_BIN_DIR")) {
    return configured;
  }
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

// The catalogue of that many records, written on first use by the tool in its own process, so
// that writing it leaves nothing in this one's memory.
const std::string& CatalogueOf(std::int64_t records) {
  static TempDir folder;
  static std::map<std::int64_t, std::string> written;
  auto found = written.find(records);
  if (found != written.end()) {
    return found->second;
  }
  const std::string path = folder.file("textsr-" + std::to_string(records) + ".dbf");
  const std::string command = "'" + (ToolFolder() / "make-catalogue").string() + "' " +
                              std::to_string(records) + " '" + path + "' >/dev/null";
  if (std::system(command.c_str()) != 0) {
    static const std::string none;
    return none;
  }
  return written.emplace(records, path).first->second;
}

// Starts the peak resident size afresh at the current size (Linux: clear_refs 5).
void ResetPeakResidentSize() {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kilobytes = 0;
      status >> kilobytes;
      return kilobytes / 1024.0;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

void BM_ReadFile(benchmark::State& state) {
  const std::string& path = CatalogueOf(state.range(0));
  if (path.empty()) {
    state.SkipWithError("make-catalogue could not write the catalogue");
    return;
  }
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::fseek(file, 0, SEEK_END);
    std::vector<char> bytes(static_cast<std::size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void BM_CatalogueLoad(benchmark::State& state) {
  const std::string& path = CatalogueOf(state.range(0));
  if (path.empty()) {
    state.SkipWithError("make-catalogue could not write the catalogue");
    return;
  }
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetPeakResidentSize();
    auto table = std::make_unique<BookTable>();
    RecordingMessageBox messages;
    CatalogueLoadListener listener;
    state.ResumeTiming();

    if (!table->load(path.c_str(), messages, listener) || table->count() != state.range(0)) {
      state.SkipWithError("the catalogue did not load whole");
      return;
    }

    state.PauseTiming();
    peak = std::max(peak, PeakResidentMegabytes());
    table.reset();
    state.ResumeTiming();
  }
  state.counters["peak_rss_MB"] = peak;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

BENCHMARK(BM_CatalogueLoad)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFile)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
