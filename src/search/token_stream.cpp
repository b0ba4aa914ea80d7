#include "search/token_stream.h"

void TokenStream::clear() {
  m_bytes.clear();
  m_tokens.clear();
}

void TokenStream::fill(RussianTokenizer& tokenizer, std::string_view text) {
  clear();
  m_bytes.reserve(text.size() * 2);
  m_tokens.reserve(text.size() / 3);
  tokenizer.tokenize(text, RussianTokenizer::Mode::Document, this, &TokenStream::record);
}

int TokenStream::record(void* self, int flags, const char* token, int size, int begin, int end) {
  auto* stream = static_cast<TokenStream*>(self);
  stream->m_tokens.push_back(Token{static_cast<std::uint32_t>(stream->m_bytes.size()),
                                   static_cast<std::uint16_t>(size), static_cast<std::uint16_t>(flags),
                                   begin, end});
  stream->m_bytes.append(token, static_cast<std::size_t>(size));
  return 0;
}

int TokenStream::replay(void* context, RussianTokenizer::TokenCallback callback) const {
  for (const Token& token : m_tokens) {
    const int status = callback(context, token.flags, m_bytes.data() + token.offset, token.size,
                                token.begin, token.end);
    if (status != 0) {
      return status;
    }
  }
  return 0;
}
