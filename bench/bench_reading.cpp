// The reading layer on a 16 MB book: paragraph detection and reflow beside a plain scan of the
// same bytes for their lines; bad input of the same size (one line, only line breaks, blanks);
// the code page check and the decoding of a book.
#include "bench_book_text.h"
#include "reading/code_page.h"
#include "reading/decoded_book.h"
#include "reading/text_layout.h"
#include "view/display_text.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kBookSize = 16 * 1024 * 1024;

void SetBytes(benchmark::State& state, std::size_t size) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

// The baseline: every line of the book found with memchr, as any reader of it must.
void BM_ReadingLineScanBaseline(benchmark::State& state) {
  const std::string& book = WrappedBook();
  for (auto _ : state) {
    std::size_t lines = 0;
    const char* p = book.data();
    const char* end = p + book.size();
    while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      p = static_cast<const char*>(lf) + 1;
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  SetBytes(state, WrappedBook().size());
}
BENCHMARK(BM_ReadingLineScanBaseline)->Unit(benchmark::kMillisecond);

void LayOut(benchmark::State& state, const std::string& text, std::size_t minPiece = kMinReadingPiece) {
  for (auto _ : state) {
    const TextLayout layout = LayOutText(text, TextCodePage::Windows1251, minPiece);
    benchmark::DoNotOptimize(layout.blocks().size());
  }
  SetBytes(state, text.size());
}

void BM_ReadingLayOutWrappedBook(benchmark::State& state) { LayOut(state, WrappedBook()); }
BENCHMARK(BM_ReadingLayOutWrappedBook)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on one thread.
void BM_ReadingLayOutWrappedBookSerial(benchmark::State& state) { LayOut(state, WrappedBook(), SIZE_MAX); }
BENCHMARK(BM_ReadingLayOutWrappedBookSerial)->Unit(benchmark::kMillisecond);

// What a book view shows of it as paragraphs: the layout, and the display text with its map.
void BM_ReadingParagraphDisplayWrappedBook(benchmark::State& state) {
  const std::string& book = WrappedBook();
  for (auto _ : state) {
    const DisplayText display = ParagraphDisplay(book);
    benchmark::DoNotOptimize(display.text());
    if (display.sameAsFile()) {
      state.SkipWithError("the book shows as its file");
      return;
    }
  }
  SetBytes(state, book.size());
}
BENCHMARK(BM_ReadingParagraphDisplayWrappedBook)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same words a paragraph to a line.
void BM_ReadingLayOutLinePerParagraph(benchmark::State& state) { LayOut(state, *BookText(kBookSize)); }
BENCHMARK(BM_ReadingLayOutLinePerParagraph)->Unit(benchmark::kMillisecond);

void BM_ReadingLayOutOneLine(benchmark::State& state) {
  static const std::string text(kBookSize, 'x');
  LayOut(state, text);
}
BENCHMARK(BM_ReadingLayOutOneLine)->Unit(benchmark::kMillisecond);

void BM_ReadingLayOutOnlyLineBreaks(benchmark::State& state) {
  static const std::string text(kBookSize, '\n');
  LayOut(state, text);
}
BENCHMARK(BM_ReadingLayOutOnlyLineBreaks)->Unit(benchmark::kMillisecond);

void BM_ReadingLayOutLinesOfBlanks(benchmark::State& state) {
  static const std::string text = [] {
    std::string made;
    while (made.size() < kBookSize) {
      made.append(100000, ' ');
      made.push_back('\n');
    }
    made.resize(kBookSize);
    return made;
  }();
  LayOut(state, text);
}
BENCHMARK(BM_ReadingLayOutLinesOfBlanks)->Unit(benchmark::kMillisecond);

void BM_ReadingAsInFileLayout(benchmark::State& state) {
  const std::string& book = WrappedBook();
  for (auto _ : state) {
    const TextLayout layout = AsInFileLayout(book);
    benchmark::DoNotOptimize(layout.spans().size());
  }
  SetBytes(state, book.size());
}
BENCHMARK(BM_ReadingAsInFileLayout)->Unit(benchmark::kMillisecond);

void BM_ReadingCodePageCheck(benchmark::State& state) {
  const std::string& book = WrappedBook();
  for (auto _ : state) {
    benchmark::DoNotOptimize(CheckCodePage(book).chosen);
  }
  SetBytes(state, book.size());
}
BENCHMARK(BM_ReadingCodePageCheck)->Unit(benchmark::kMillisecond);

// What an opening adds: the check and the book's characters, in 866 (the file's bytes as they
// are) and in UTF-8 (a byte per code point of the book's own table).
void BM_ReadingDecodeBook(benchmark::State& state) {
  const auto book = std::make_shared<const std::string>(WrappedBook());
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeBook(book, std::nullopt).page);
  }
  SetBytes(state, book->size());
}
BENCHMARK(BM_ReadingDecodeBook)->Unit(benchmark::kMillisecond);

// As much as the extraction gives: 16 MB of the file.
void BM_ReadingDecodeUtf8Book(benchmark::State& state) {
  const auto book =
      std::make_shared<const std::string>(ToUtf8(WrappedBook(), TextCodePage::Dos866).substr(0, kWrappedBookSize));
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeBook(book, std::nullopt).text->size());
  }
  SetBytes(state, book->size());
}
BENCHMARK(BM_ReadingDecodeUtf8Book)->Unit(benchmark::kMillisecond);

}  // namespace
