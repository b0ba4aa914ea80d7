// Closing a book on a settings file of 1 KB, 1 MB and 50 MB, beside a plain copy of the same file
// made as durable as the settings need it (written beside, fsync, renamed): the floor of any
// replacement of that file. The copy without fsync is shown too.
#include "history/reading_history.h"
#include "platform/settings_file_store.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// A settings file of about the given size: the program's own sections and, for the rest, a
// section of another program's many short keys (the costliest kind of file to scan).
const std::string& SettingsFile(std::int64_t size) {
  static std::map<std::int64_t, std::string> paths;
  auto& path = paths[size];
  if (path.empty()) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pagorin-bench-settings-" + std::to_string(size));
    std::filesystem::create_directories(folder);
    std::string text = "[CD]\nCDdrive=68\n\n[Font]\nViewFontColor=0\nViewBkColor=16777215\n\n[History]\n";
    for (int slot = 0; slot < ReadingHistory::kSlotCount; ++slot) {
      text += std::to_string(slot) + "=" + std::to_string(slot * 7) + " " + std::to_string(slot * 100) + "\n";
    }
    text += "\n[Notes]\n";
    for (int i = 0; static_cast<std::int64_t>(text.size()) < size; ++i) {
      text += "note" + std::to_string(i) + "=\"a line of another program, kept as it is\"\n";
    }
    path = (folder / "Pagorin.conf").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  return path;
}

bool CopyFile(const std::string& from, const std::string& to, bool durable) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    return false;
  }
  const std::string temporary = to + ".new";
  const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<char> buffer(std::size_t{1} << 20);
  bool ok = out >= 0;
  for (ssize_t got = 0; ok && (got = ::read(in, buffer.data(), buffer.size())) > 0;) {
    ok = ::write(out, buffer.data(), static_cast<std::size_t>(got)) == got;
  }
  ::close(in);
  ok = ok && (!durable || ::fsync(out) == 0);
  ok = ::close(out) == 0 && ok;
  return ok && ::rename(temporary.c_str(), to.c_str()) == 0;
}

void CopyBenchmark(benchmark::State& state, bool durable) {
  const std::string& path = SettingsFile(state.range(0));
  const std::string copy = path + ".copy";
  for (auto _ : state) {
    if (!CopyFile(path, copy, durable)) {
      state.SkipWithError("the copy failed");
      return;
    }
  }
  std::filesystem::remove(copy);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_SettingsFileCopy(benchmark::State& state) { CopyBenchmark(state, true); }
void BM_SettingsFileCopyWithoutFsync(benchmark::State& state) { CopyBenchmark(state, false); }

void BM_HistoryRemember(benchmark::State& state) {
  const std::string& path = SettingsFile(state.range(0));
  SettingsFileStore store(path);
  ReadingHistory history(store);
  std::int32_t close = 0;
  for (auto _ : state) {
    history.remember(close % 40, close);
    ++close;
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

constexpr std::int64_t kOneKilobyte = std::int64_t{1} << 10;
constexpr std::int64_t kOneMegabyte = std::int64_t{1} << 20;
constexpr std::int64_t kFiftyMegabytes = std::int64_t{50} << 20;

}  // namespace

BENCHMARK(BM_SettingsFileCopy)
    ->Arg(kOneKilobyte)
    ->Arg(kOneMegabyte)
    ->Arg(kFiftyMegabytes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SettingsFileCopyWithoutFsync)
    ->Arg(kOneKilobyte)
    ->Arg(kFiftyMegabytes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_HistoryRemember)
    ->Arg(kOneKilobyte)
    ->Arg(kOneMegabyte)
    ->Arg(kFiftyMegabytes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
