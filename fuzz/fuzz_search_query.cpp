// Whatever a reader types: the query's rewriting and the tokenizer over arbitrary bytes, and a
// search of a small index with each, which gives hits or the one message, never an SQL error.
#include "search/query_text.h"
#include "search/russian_tokenizer.h"
#include "search/search_index.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

SearchIndex& Index() {
  static SearchIndex* index = [] {
    char folder[] = "/tmp/fuzz_search_query.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    auto* made = new SearchIndex(std::string(folder) + "/disc.sqlite");
    // "Мороз и солнце; день чудесный" and one more, in 1251.
    const std::string texts[] = {"\xCC\xEE\xF0\xEE\xE7 \xE8 \xF1\xEE\xEB\xED\xF6\xE5; \xE4\xE5\xED\xFC",
                                 "war and peace, \xEC\xE8\xF0 1812"};
    made->begin();
    for (int i = 0; i < 2; ++i) {
      made->add(IndexedBook{i, "B" + std::to_string(i), 1, 1, {}, {}}, texts[i]);
    }
    if (made->commit() != WriteStatus::Ok) {
      std::abort();
    }
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(Index().path()).parent_path()); });
    return made;
  }();
  return *index;
}

int CheckToken(void* text, int, const char*, int size, int begin, int end) {
  const auto length = static_cast<int>(static_cast<std::string_view*>(text)->size());
  if (size <= 0 || begin < 0 || end > length || begin >= end) {
    std::abort();
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) {
    return 0;
  }
  std::string_view text(reinterpret_cast<const char*>(data), size);
  static RussianTokenizer tokenizer;
  for (const auto mode : {RussianTokenizer::Mode::Document, RussianTokenizer::Mode::Query,
                          RussianTokenizer::Mode::PrefixQuery}) {
    tokenizer.tokenize(text, mode, &text, &CheckToken);
  }
  for (const bool exact : {false, true}) {
    (void)Fts5QueryOf(text, exact);
    const QueryResult result = Index().search(text, exact);
    if (!result.valid && result.error != kInvalidQueryMessage) {
      std::fprintf(stderr, "%s\n", result.error.c_str());
      std::abort();
    }
  }
  return 0;
}
