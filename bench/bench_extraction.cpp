// The book text extraction through the whole binding, each beside its baseline in the same run:
// unarr's own unpacking into one buffer, and a memcpy of the same bytes for a stored archive.
#include "platform/message_box.h"
#include "platform/progress.h"
#include "retrieval/book_extraction.h"
#include "retrieval/extracted_text.h"
#include "support/rar_writer.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <libdeflate.h>
#include <unarr.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Benchmarks run unattended: a message ends the run's figure as an error instead of waiting.
class FailingMessageBox final : public MessageBoxSeam {
 public:
  MessageAnswer show(std::string_view text, std::string_view, MessageButtons, MessageOwner) override {
    m_last = std::string(text);
    return MessageAnswer::Cancel;
  }
  const std::string& last() const { return m_last; }

 private:
  std::string m_last;
};

std::filesystem::path FixtureArchive(const char* name) {
  std::filesystem::path folder = RarFixtureFolder();
  if (folder.empty()) {
    folder = PAGORIN_DEFAULT_RAR_FIXTURES;
  }
  std::error_code error;
  const std::filesystem::path file = folder / name;
  return std::filesystem::is_regular_file(file, error) ? file : std::filesystem::path();
}

void ExtractInLoop(benchmark::State& state, const std::string& path) {
  const BookArchiveLocation archive{path, path, path};
  FailingMessageBox messages;
  NoProgress progress;
  std::size_t size = 0;
  for (auto _ : state) {
    const std::optional<std::string> text = ExtractBookText(archive, messages, progress);
    if (!text) {
      state.SkipWithError(("extraction failed: " + messages.last()).c_str());
      return;
    }
    benchmark::DoNotOptimize(text->data());
    size = text->size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void BM_ExtractBookText(benchmark::State& state, const char* fixture) {
  const std::filesystem::path file = FixtureArchive(fixture);
  if (file.empty()) {
    state.SkipWithError("the real RAR archives are absent (set PAGORIN_RAR_FIXTURES)");
    return;
  }
  ExtractInLoop(state, file.string());
}

// unarr alone: the first entry into one buffer, as much of it as the extraction keeps.
void BM_UnarrUncompress(benchmark::State& state, const char* fixture) {
  const std::filesystem::path file = FixtureArchive(fixture);
  if (file.empty()) {
    state.SkipWithError("the real RAR archives are absent (set PAGORIN_RAR_FIXTURES)");
    return;
  }
  std::vector<unsigned char> buffer;
  for (auto _ : state) {
    ar_stream* stream = ar_open_file(file.c_str());
    ar_archive* archive = stream != nullptr ? ar_open_rar_archive(stream) : nullptr;
    const bool parsed = archive != nullptr && ar_parse_entry(archive);
    const std::size_t size = parsed ? std::min(ar_entry_get_size(archive), kExtractedTextLimit) : 0;
    buffer.resize(size);
    const bool unpacked = parsed && ar_entry_uncompress(archive, buffer.data(), size);
    if (archive != nullptr) {
      ar_close_archive(archive);
    }
    if (stream != nullptr) {
      ar_close(stream);
    }
    if (!unpacked) {
      state.SkipWithError("unarr cannot unpack the archive");
      return;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buffer.size()));
}

// A book of exactly the most the view holds, in a stored archive written once for the run.
struct StoredBook {
  TempDir folder;
  std::vector<std::uint8_t> text;
  std::string archive;

  StoredBook() : text(kExtractedTextLimit) {
    const char line[] = "\x83\xab\xa0\xa2\xa0 \xaf\xa5\xe0\xa2\xa0\xef. Text of the book.\r\n";  // "Глава первая."
    for (std::size_t i = 0; i < text.size(); ++i) {
      text[i] = static_cast<std::uint8_t>(line[i % (sizeof line - 1)]);
    }
    archive = folder.write("STORED.RAR", WriteStoredRar({RarEntry{"BOOK.TXT", text}}));
  }
};

const StoredBook& Stored() {
  static const StoredBook book;
  return book;
}

void BM_ExtractBookTextStored(benchmark::State& state) { ExtractInLoop(state, Stored().archive); }

void BM_MemcpyStored(benchmark::State& state) {
  const std::vector<std::uint8_t>& text = Stored().text;
  std::vector<std::uint8_t> copy(text.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

// With the library's next worker started and confined before the book is asked for, as it is
// whenever a reader opens books seconds apart: the wait for the spare is left out of the time.
void PrestartedInLoop(benchmark::State& state, const std::string& path) {
  const BookArchiveLocation archive{path, path, path};
  FailingMessageBox messages;
  NoProgress progress;
  if (!ExtractBookText(archive, messages, progress)) {
    state.SkipWithError(("extraction failed: " + messages.last()).c_str());
    return;
  }
  // The library stays mapped once loaded; its spare is asked for through its own extension.
  std::array<char, 4096> self{};
  const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  const std::string exe(self.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
  const std::string library = exe.substr(0, exe.rfind('/') + 1) + "libunrar.so";
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  auto* spare = handle != nullptr ? reinterpret_cast<int (*)()>(::dlsym(handle, "PagorinUnrarSpareWorker")) : nullptr;
  if (spare == nullptr) {
    state.SkipWithError("the library keeps no spare worker");
    return;
  }
  std::size_t size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const bool waiting = spare() > 0;
    state.ResumeTiming();
    const std::optional<std::string> text = ExtractBookText(archive, messages, progress);
    if (!waiting || !text) {
      state.SkipWithError("no spare, or the extraction failed");
      return;
    }
    benchmark::DoNotOptimize(text->data());
    size = text->size();
  }
  ::dlclose(handle);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void BM_ExtractBookTextPrestarted(benchmark::State& state, const char* fixture) {
  const std::filesystem::path file = FixtureArchive(fixture);
  if (file.empty()) {
    state.SkipWithError("the real RAR archives are absent (set PAGORIN_RAR_FIXTURES)");
    return;
  }
  PrestartedInLoop(state, file.string());
}

void BM_ExtractBookTextStoredPrestarted(benchmark::State& state) { PrestartedInLoop(state, Stored().archive); }

// The CRC-32 of a stored book three ways: a table of 256 entries a byte at a time, zlib's
// (Debian's 1.2.13, tables over several bytes at once) and libdeflate's (carry-less
// multiplication where the processor has it), which the readers use.
std::uint32_t TableCrc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> entries{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t value = i;
      for (int bit = 0; bit < 8; ++bit) {
        value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
      }
      entries[i] = value;
    }
    return entries;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

void BM_Crc32(benchmark::State& state) {
  const std::vector<std::uint8_t>& text = Stored().text;
  std::uint32_t crc = 0;
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        crc = TableCrc32(0, text.data(), text.size());
        break;
      case 1:
        crc = static_cast<std::uint32_t>(::crc32(0, text.data(), static_cast<uInt>(text.size())));
        break;
      default:
        crc = libdeflate_crc32(0, text.data(), text.size());
        break;
    }
    benchmark::DoNotOptimize(crc);
  }
  state.SetLabel(state.range(0) == 0 ? "table" : state.range(0) == 1 ? "zlib" : "libdeflate");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

// The extraction's decoding runs in the archive's worker process, whose time the process's CPU
// clock does not see: every figure here is wall-clock time.
BENCHMARK_CAPTURE(BM_ExtractBookText, multi_lzss, "libarchive_rar_multi_lzss_blocks.rar")
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_UnarrUncompress, multi_lzss, "libarchive_rar_multi_lzss_blocks.rar")
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractBookTextStored)->Name("BM_ExtractBookText/stored16M")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyStored)->Name("BM_Memcpy/stored16M")->Unit(benchmark::kMillisecond)->UseRealTime();
// The same book with its worker waiting: the unpacking alone, without the wait for the next start.
BENCHMARK(BM_ExtractBookTextStoredPrestarted)
    ->Name("BM_ExtractBookText/stored16M_prestarted")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ExtractBookTextPrestarted, multi_lzss, "libarchive_rar_multi_lzss_blocks.rar")
    ->Name("BM_ExtractBookText/multi_lzss_prestarted")->Unit(benchmark::kMillisecond)->UseRealTime();
// A book of a few kilobytes: the time is almost all the worker's start and end, the cost that
// every book pays once.
BENCHMARK_CAPTURE(BM_ExtractBookText, small, "lipsum_rar4_store.rar")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_UnarrUncompress, small, "lipsum_rar4_store.rar")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ExtractBookTextPrestarted, small, "lipsum_rar4_store.rar")
    ->Name("BM_ExtractBookText/small_prestarted")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Crc32)->Name("BM_Crc32/stored16M")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
