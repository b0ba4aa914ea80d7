#pragma once

#include "search/russian_tokenizer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A book's tokens made ahead, on any thread, so that the one writer only hands them to FTS5: the
// stem of each word, and what the stem leaves of it, its ending.
class TokenStream {
 public:
  // Tokenises a whole 1251 text as a document.
  void fill(RussianTokenizer& tokenizer, std::string_view text);
  void clear();
  int replay(void* context, RussianTokenizer::TokenCallback callback) const;

  std::size_t tokenCount() const { return m_tokens.size(); }
  std::size_t byteSize() const { return m_bytes.size() + m_tokens.size() * sizeof(Token); }
  // The distinct endings of the book, and which of them each token has.
  const std::vector<std::string>& endings() const { return m_endings; }
  std::uint32_t endingOf(std::size_t token) const { return m_tokens[token].ending; }

 private:
  struct Token {
    std::uint32_t offset;  // into m_bytes
    std::uint16_t size;
    std::int32_t begin;
    std::int32_t end;
    std::uint32_t ending;  // into m_endings
  };

  std::string m_bytes;
  std::vector<Token> m_tokens;
  std::vector<std::string> m_endings;
  std::unordered_map<std::string, std::uint32_t> m_endingIds;
};
