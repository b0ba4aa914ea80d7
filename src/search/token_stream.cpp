/*
 * Packs the stems of a text end to end in one string and keeps a table of where each lies, so that
 * replay() can hand them on in text order without a tokenizer.
 */
#include "search/token_stream.h"

#include "search/word_folding.h"

void TokenStream::clear() {
  m_bytes.clear();
  m_tokens.clear();
  m_endings.clear();
  m_endingIds.clear();
}

void TokenStream::fill(RussianTokenizer& tokenizer, std::string_view text) {
  clear();
  m_bytes.reserve(text.size());
  m_tokens.reserve(text.size() / 6);
  ForEachWord(text, [&](WordSpan word) {
    const RussianTokenizer::WordForm& form = tokenizer.form(text.substr(word.begin, word.end - word.begin));
    // An ending met for the first time takes the next free number: the third distinct one gets 2,
    // its index in m_endings.
    auto ending = m_endingIds.find(form.ending);
    if (ending == m_endingIds.end()) {
      ending = m_endingIds.emplace(form.ending, static_cast<std::uint32_t>(m_endings.size())).first;
      m_endings.push_back(form.ending);
    }
    // The offset is the string's size before this stem is appended, so the append has to come
    // after.
    m_tokens.push_back(Token{static_cast<std::uint32_t>(m_bytes.size()), static_cast<std::uint16_t>(form.stem.size()),
                             static_cast<std::int32_t>(word.begin), static_cast<std::int32_t>(word.end), ending->second});
    m_bytes.append(form.stem);
  });
}

int TokenStream::replay(void* context, RussianTokenizer::TokenCallback callback) const {
  for (const Token& token : m_tokens) {
    const int status = callback(context, 0, m_bytes.data() + token.offset, token.size,
                                token.begin, token.end);
    if (status != 0) {
      return status;
    }
  }
  return 0;
}
