/*
 * Turns what a reader typed into an FTS5 expression in one pass, and tells whether an expression
 * has any word to look for. Quoted text, words and single signs each have their branch, and a sign
 * without meaning becomes a space, which keeps the words beside it apart. The NEAR states carried
 * along the pass tell its distance from a word.
 */
#include "search/query_text.h"

#include "search/russian_tokenizer.h"
#include "search/word_folding.h"

namespace {

bool IsBareByte(unsigned char c) { return IsIndexWordByte(c) || c == '_'; }

bool IsOperator(std::string_view word, std::string_view rest) {
  if (word == "AND" || word == "OR" || word == "NOT") {
    return true;
  }
  if (word != "NEAR") {
    return false;
  }
  const auto next = rest.find_first_not_of(" \t\r\n");
  return next != std::string_view::npos && rest[next] == '(';
}

}  // namespace

std::string Fts5QueryOf(std::string_view query, bool exactForm) {
  std::string out;
  out.reserve(query.size() + 16);
  const char mark = RussianTokenizer::kExactFormMark;
  int nearDepth = 0;       // inside NEAR( ... ), where ", N" gives the distance
  bool nearOpens = false;  // NEAR was the last word
  bool afterComma = false;
  std::size_t i = 0;
  while (i < query.size()) {
    const auto c = static_cast<unsigned char>(query[i]);
    if (c == '"') {
      out.push_back('"');
      if (exactForm) {
        out.push_back(mark);
      }
      ++i;
      while (i < query.size()) {
        if (query[i] == '"') {
          // A doubled quote is copied doubled, so the phrase goes on in FTS5's reading too.
          if (i + 1 < query.size() && query[i + 1] == '"') {
            out.append("\"\"");
            i += 2;
            continue;
          }
          out.push_back('"');
          ++i;
          break;
        }
        // A mark typed by the reader would pass for the one added here, so it becomes a space.
        out.push_back(query[i] == mark || query[i] == '\0' ? ' ' : query[i]);
        ++i;
      }
      nearOpens = afterComma = false;
      continue;
    }
    if (IsBareByte(c)) {
      std::size_t end = i;
      while (end < query.size() && IsBareByte(static_cast<unsigned char>(query[end]))) {
        ++end;
      }
      const std::string_view word = query.substr(i, end - i);
      const bool isOperator = IsOperator(word, query.substr(end));
      // In NEAR(a b, 5) the words a and b get the mark; NEAR and the 5 do not.
      if (exactForm && !isOperator && !afterComma) {
        out.push_back(mark);
      }
      out.append(word);
      nearOpens = word == "NEAR" && isOperator;
      afterComma = false;
      i = end;
      continue;
    }
    if (c == '(') {
      // Inner parentheses count too, so only the one matching NEAR's ends it.
      nearDepth += nearOpens || nearDepth > 0 ? 1 : 0;
      out.push_back('(');
    } else if (c == ')') {
      nearDepth -= nearDepth > 0 ? 1 : 0;
      out.push_back(')');
    } else if (c == ',' && nearDepth > 0) {
      out.push_back(',');
      afterComma = true;
      ++i;
      continue;
    } else if (c == '*' || c == '+' || c == '^') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ' && afterComma) {
      // A space keeps afterComma set, so the number after ", " is still known as the distance.
      out.push_back(' ');
      ++i;
      continue;
    } else {
      out.push_back(' ');
    }
    nearOpens = false;
    afterComma = false;
    ++i;
  }
  return out;
}

// A lone AND counts as a word here and is left to FTS5.
bool IsBlankQuery(std::string_view expression) {
  for (const char c : expression) {
    if (IsIndexWordByte(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}
