// The book text extraction through the whole binding, each beside its baseline in the same run:
// unarr's own unpacking into one buffer, and a memcpy of the same bytes for a stored archive.
#include "platform/message_box.h"
#include "platform/progress.h"
#include "retrieval/book_extraction.h"
#include "retrieval/extracted_text.h"
#include "support/rar_writer.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <unarr.h>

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

// The extraction's decoding runs in the archive's worker process, whose time the process's CPU
// clock does not see: every figure here is wall-clock time.
BENCHMARK_CAPTURE(BM_ExtractBookText, multi_lzss, "libarchive_rar_multi_lzss_blocks.rar")
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_UnarrUncompress, multi_lzss, "libarchive_rar_multi_lzss_blocks.rar")
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractBookTextStored)->Name("BM_ExtractBookText/stored16M")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyStored)->Name("BM_Memcpy/stored16M")->Unit(benchmark::kMillisecond)->UseRealTime();
// A book of a few kilobytes: the time is almost all the worker's start and end, the cost that
// every book pays once.
BENCHMARK_CAPTURE(BM_ExtractBookText, small, "lipsum_rar4_store.rar")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_UnarrUncompress, small, "lipsum_rar4_store.rar")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
