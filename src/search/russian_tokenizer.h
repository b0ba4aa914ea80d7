#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

struct sb_stemmer;

// The index's tokens of a code page 1251 text: each word gives its Snowball stem (UTF-8) at its own
// position, one token a word. What the stem leaves of the word, its ending, is kept beside the
// index (form_record.h), so that a query can still ask for the form the reader typed. Offsets are
// byte offsets into the text given, which for a 1251 text are its characters.
//
// The callback has the shape of FTS5's: int(void* context, int flags, const char* token,
// int size, int begin, int end); a nonzero return stops the walk and is returned.
class RussianTokenizer {
 public:
  using TokenCallback = int (*)(void* context, int flags, const char* token, int size, int begin,
                                int end);
  // The first byte of a query text whose words are stems already (or prefixes of stems): they are
  // folded and given as they are. FTS5 lets this byte stand inside a bare word. Query texts
  // (Fts5QueryOf's) also mark with it the words to be matched in their exact form.
  static constexpr char kExactFormMark = '\x1A';
  // The first byte of an ending that is the whole folded form, for a word whose stem is not the
  // beginning of it (Snowball's Russian stemmer only cuts letters off the end; other stemmers may not).
  static constexpr char kWholeFormMark = '\x01';

  enum class Mode {
    Document,     // stems
    Query,        // stems; the words themselves for a text that begins with kExactFormMark
    PrefixQuery,  // as Query, but the last word is a prefix: the folded word itself
  };

  // A word's stem and ending, UTF-8, folded.
  struct WordForm {
    std::string stem;
    std::string ending;
  };

  RussianTokenizer();
  ~RussianTokenizer();
  RussianTokenizer(const RussianTokenizer&) = delete;
  RussianTokenizer& operator=(const RussianTokenizer&) = delete;

  int tokenize(std::string_view text, Mode mode, void* context, TokenCallback callback);

  // The stem of one word of a 1251 text, UTF-8.
  const std::string& stem(std::string_view ansiWord) { return form(ansiWord).stem; }
  // Its stem and ending: the folded word is stem + ending, or ending is kWholeFormMark + the word.
  const WordForm& form(std::string_view ansiWord);

  // A longer run is no word a reader types; its tail is left out of the token.
  static constexpr std::size_t kLongestWord = 64;

 private:
  sb_stemmer* m_stemmer;
  std::string m_folded;  // the word being stemmed, folded, UTF-8
  std::string m_exact;
  std::string m_key;
  // Word forms follow Zipf's law: most words of a book are among a few thousand forms, and the
  // stemmer is the dearest part of the walk.
  std::unordered_map<std::string, WordForm> m_forms;
};
