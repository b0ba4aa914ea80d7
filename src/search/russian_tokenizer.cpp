/*
 * Cuts a code page 1251 text into words and hands each to a callback as folded UTF-8, stemmed or
 * as it stands. tokenize chooses by mode; a word to be stemmed goes through form, which folds it,
 * looks in the cache and asks Snowball on a miss. The stemmer, the cache and the scratch strings
 * are changed by these calls, so two threads must not share a tokenizer.
 */
#include "search/russian_tokenizer.h"

#include "search/word_folding.h"

#include <libstemmer.h>

#include <new>

namespace {

constexpr std::size_t kStemCacheLimit = 1 << 17;

}  // namespace

RussianTokenizer::RussianTokenizer() : m_stemmer(sb_stemmer_new("russian", "UTF_8")) {
  if (m_stemmer == nullptr) {
    throw std::bad_alloc();
  }
}

RussianTokenizer::~RussianTokenizer() { sb_stemmer_delete(m_stemmer); }

const RussianTokenizer::WordForm& RussianTokenizer::form(std::string_view ansiWord) {
  if (ansiWord.size() > kLongestWord) {
    ansiWord = ansiWord.substr(0, kLongestWord);
  }
  m_key.assign(ansiWord);
  for (char& c : m_key) {
    c = static_cast<char>(FoldIndexByte(static_cast<unsigned char>(c)));
  }
  auto found = m_forms.find(m_key);
  if (found != m_forms.end()) {
    return found->second;
  }
  // Emptying the map ends the references given out before, so a WordForm or stem is good only
  // until the next call of form, stem or tokenize.
  if (m_forms.size() >= kStemCacheLimit) {
    m_forms.clear();
  }
  m_folded.clear();
  AppendFoldedUtf8(m_key, m_folded);
  const sb_symbol* stemmed = sb_stemmer_stem(m_stemmer, reinterpret_cast<const sb_symbol*>(m_folded.data()),
                                             static_cast<int>(m_folded.size()));
  WordForm result;
  result.stem = stemmed != nullptr ? std::string(reinterpret_cast<const char*>(stemmed),
                                                 static_cast<std::size_t>(sb_stemmer_length(m_stemmer)))
                                   : m_folded;
  // A stem of "книг" for the folded "книгами" leaves the ending "ами"; a word that is its own stem
  // leaves an empty one.
  if (m_folded.compare(0, result.stem.size(), result.stem) == 0) {
    result.ending = m_folded.substr(result.stem.size());
  } else {
    result.ending = kWholeFormMark + m_folded;
  }
  return m_forms.emplace(m_key, std::move(result)).first->second;
}

int RussianTokenizer::tokenize(std::string_view text, Mode mode, void* context,
                               TokenCallback callback) {
  const bool literal = mode != Mode::Document && !text.empty() && text.front() == kExactFormMark;
  std::size_t lastWordBegin = text.size();
  // A first walk finds where the last word begins, so that the second can tell it from the others.
  if (mode == Mode::PrefixQuery) {
    ForEachWord(text, [&](WordSpan word) { lastWordBegin = word.begin; });
  }
  int status = 0;
  ForEachWord(text, [&](WordSpan word) {
    if (status != 0) {
      return;
    }
    const int begin = static_cast<int>(word.begin);
    const int end = static_cast<int>(word.end);
    std::string_view ansi = text.substr(word.begin, word.end - word.begin);
    if (ansi.size() > kLongestWord) {
      ansi = ansi.substr(0, kLongestWord);
    }
    const bool prefix = mode == Mode::PrefixQuery && word.begin == lastWordBegin;
    if (literal || prefix) {
      m_exact.clear();
      AppendFoldedUtf8(ansi, m_exact);
      status = callback(context, 0, m_exact.data(), static_cast<int>(m_exact.size()), begin, end);
      return;
    }
    const std::string& s = stem(ansi);
    status = callback(context, 0, s.data(), static_cast<int>(s.size()), begin, end);
  });
  return status;
}
