// The catalogue load (reader and book table) beside reading the same file whole with fread, on a
// synthetic catalogue of a million records that make-catalogue writes once. The load's counters
// give what it added to the resident size at its peak and to the process's own (anonymous)
// memory, in megabytes and per megabyte of the file: the file's pages are the page cache's and
// count in the first only.
#include "catalogue/book_table.h"
#include "process_memory.h"
#include "support/recorders.h"
#include "support/synthetic_catalogue.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kMegabyte = 1024.0 * 1024.0;

// A line of /proc/self/status in megabytes: "VmRSS:" now, "VmHWM:" the peak.
double StatusMegabytes(const std::string& wanted) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == wanted) {
      double kilobytes = 0;
      status >> kilobytes;
      return kilobytes / 1024.0;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

// Starts the peak resident size afresh at the current size (Linux: clear_refs 5) and gives that
// size, from which the peak is then measured.
double ResetPeakResidentSize() {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return StatusMegabytes("VmRSS:");
}

void BM_ReadFile(benchmark::State& state) {
  const std::string& path = SyntheticCatalogue(state.range(0));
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
  const std::string& path = SyntheticCatalogue(state.range(0));
  if (path.empty()) {
    state.SkipWithError("make-catalogue could not write the catalogue");
    return;
  }
  double peak = 0;
  double anonymous = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double before = ResetPeakResidentSize();
    const double anonymousBefore = AnonymousMegabytes();
    auto table = std::make_unique<BookTable>();
    RecordingMessageBox messages;
    CatalogueLoadListener listener;
    state.ResumeTiming();

    if (!table->load(path.c_str(), messages, listener) || table->count() != state.range(0)) {
      state.SkipWithError("the catalogue did not load whole");
      return;
    }

    state.PauseTiming();
    peak = std::max(peak, StatusMegabytes("VmHWM:") - before);
    // The load keeps nothing it would free: what it holds at its end is its peak.
    anonymous = std::max(anonymous, AnonymousMegabytes() - anonymousBefore);
    table.reset();
    state.ResumeTiming();
  }
  // What the load added to the resident size at its peak, against the file it read.
  const double fileMegabytes = static_cast<double>(std::filesystem::file_size(path)) / kMegabyte;
  state.counters["peak_MB"] = peak;
  state.counters["file_MB"] = fileMegabytes;
  state.counters["peak_per_file"] = peak / fileMegabytes;
  state.counters["anon_MB"] = anonymous;
  state.counters["anon_per_file"] = anonymous / fileMegabytes;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

BENCHMARK(BM_CatalogueLoad)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFile)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
