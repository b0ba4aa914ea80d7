#pragma once

#include "search/russian_tokenizer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A book's tokens made ahead, on any thread, so that the one writer only hands them to FTS5.
class TokenStream {
 public:
  // Tokenises a whole 1251 text as a document.
  void fill(RussianTokenizer& tokenizer, std::string_view text);
  void clear();
  int replay(void* context, RussianTokenizer::TokenCallback callback) const;

  std::size_t tokenCount() const { return m_tokens.size(); }
  std::size_t byteSize() const { return m_bytes.size() + m_tokens.size() * sizeof(Token); }

 private:
  struct Token {
    std::uint32_t offset;  // into m_bytes
    std::uint16_t size;
    std::uint16_t flags;
    std::int32_t begin;
    std::int32_t end;
  };
  static int record(void* self, int flags, const char* token, int size, int begin, int end);

  std::string m_bytes;
  std::vector<Token> m_tokens;
};
