#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

struct sb_stemmer;

// The index's tokens of a code page 1251 text. Each word gives its Snowball stem (UTF-8) at its
// own position; with exact forms it also gives, at the same position, its folded form behind
// kExactFormMark, so that a query can ask for the form the reader typed. Offsets are byte offsets
// into the text given, which for a 1251 text are its characters.
//
// The callback has the shape of FTS5's: int(void* context, int flags, const char* token,
// int size, int begin, int end); a nonzero return stops the walk and is returned.
class RussianTokenizer {
 public:
  using TokenCallback = int (*)(void* context, int flags, const char* token, int size, int begin,
                                int end);
  static constexpr int kColocated = 0x0001;  // FTS5_TOKEN_COLOCATED
  // The first byte of an exact-form token, and of a query text whose words are to be matched in
  // their exact form (FTS5 lets this byte stand inside a bare word).
  static constexpr char kExactFormMark = '\x1A';

  enum class Mode {
    Document,     // stems, and the exact forms when the tokenizer keeps them
    Query,        // stems; exact forms for a text that begins with kExactFormMark
    PrefixQuery,  // as Query, but the last word is a prefix of an exact form
  };

  explicit RussianTokenizer(bool exactForms);
  ~RussianTokenizer();
  RussianTokenizer(const RussianTokenizer&) = delete;
  RussianTokenizer& operator=(const RussianTokenizer&) = delete;

  bool exactForms() const { return m_exactForms; }
  int tokenize(std::string_view text, Mode mode, void* context, TokenCallback callback);

  // The stem of one word of a 1251 text, UTF-8.
  const std::string& stem(std::string_view ansiWord);

 private:
  bool m_exactForms;
  sb_stemmer* m_stemmer;
  std::string m_folded;  // the word being stemmed, folded, UTF-8
  std::string m_exact;
  std::string m_key;
  // Word forms follow Zipf's law: most words of a book are among a few thousand forms, and the
  // stemmer is the dearest part of the walk.
  std::unordered_map<std::string, std::string> m_stems;
};
