/*
 * Lets a search reach a word's other forms through an index of stems. The parser turns the
 * expression into a tree with the phrases as its leaves; the plan rewrites that tree as an FTS5
 * expression over stems, which may find more than was asked; and for a row found, evaluate()
 * checks the endings at each hit and works the tree out again on the hits that remain. A leaf's
 * index ties the three steps together. Phrase numbers follow the order in which the plan writes
 * phrases, so text and numbers must be produced together.
 */
#include "search/form_query.h"

#include "search/query_text.h"
#include "search/russian_tokenizer.h"
#include "search/word_folding.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace {

constexpr char kMark = RussianTokenizer::kExactFormMark;
// Guards the stack, as each parenthesis recurses through orExpression(). The whole expression is
// level 1, so 199 nested parentheses pass and 200 are refused.
constexpr std::size_t kDeepest = 200;         // nested parentheses; FTS5's own parser gives up sooner
constexpr std::size_t kMostAlternatives = 32;  // of one phrase, from prefixes that may continue as endings

struct Token {
  enum Type { Open, Close, Comma, Plus, Star, Caret, String, Bare, End, Bad } type;
  std::string text;
};

// Recursive descent with one token of lookahead: m_token is the current token and m_at stands just
// after it. A rule that returns false gives up the whole parse, so nothing is undone on the way
// out. OR binds loosest, then AND, then NOT, then phrases side by side.
class Parser {
 public:
  Parser(std::string_view text, std::vector<FormQuery::Leaf>& leaves, std::vector<FormQuery::Node>& nodes)
      : m_text(text), m_leaves(leaves), m_nodes(nodes) {
    advance();
  }

  bool parse(std::size_t* root) {
    if (!orExpression(root)) {
      return false;
    }
    return m_token.type == Token::End;
  }

 private:
  void advance() {
    while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\r' ||
                                    m_text[m_at] == '\n')) {
      ++m_at;
    }
    m_token.text.clear();
    if (m_at >= m_text.size()) {
      m_token.type = Token::End;
      return;
    }
    const char c = m_text[m_at];
    const std::string_view signs = "(),+*^";
    const auto sign = signs.find(c);
    if (sign != std::string_view::npos) {
      static constexpr Token::Type kTypes[] = {Token::Open, Token::Close, Token::Comma,
                                               Token::Plus, Token::Star,  Token::Caret};
      m_token.type = kTypes[sign];
      ++m_at;
      return;
    }
    if (c == '"') {
      for (++m_at; m_at < m_text.size(); ++m_at) {
        if (m_text[m_at] == '"') {
          // A doubled quote stands for one: "a""b" gives the text a"b.
          if (m_at + 1 < m_text.size() && m_text[m_at + 1] == '"') {
            m_token.text.push_back('"');
            ++m_at;
            continue;
          }
          ++m_at;
          m_token.type = Token::String;
          return;
        }
        m_token.text.push_back(m_text[m_at]);
      }
      m_token.type = Token::Bad;  // no closing quote
      return;
    }
    if (IsFts5BarewordByte(static_cast<unsigned char>(c))) {
      while (m_at < m_text.size() && IsFts5BarewordByte(static_cast<unsigned char>(m_text[m_at]))) {
        m_token.text.push_back(m_text[m_at++]);
      }
      m_token.type = Token::Bare;
      return;
    }
    m_token.type = Token::Bad;
  }

  // Case counts, and a quoted "OR" is a String, so it is searched for as a word.
  bool isKeyword(const char* word) const { return m_token.type == Token::Bare && m_token.text == word; }
  // NEAR before its parenthesis.
  bool isNear() const {
    if (!isKeyword("NEAR")) {
      return false;
    }
    std::size_t at = m_at;
    while (at < m_text.size() && m_text[at] == ' ') {
      ++at;
    }
    return at < m_text.size() && m_text[at] == '(';
  }
  bool startsPhrase() const {
    return m_token.type == Token::String ||
           (m_token.type == Token::Bare && !isKeyword("AND") && !isKeyword("OR") && !isKeyword("NOT") && !isNear());
  }

  // Gives an index, not a pointer, because m_nodes moves its elements as it grows.
  std::size_t node(FormQuery::Kind kind, std::vector<std::size_t> children) {
    FormQuery::Node made;
    made.kind = kind;
    made.children = std::move(children);
    m_nodes.push_back(std::move(made));
    return m_nodes.size() - 1;
  }

  // Operands of `keyword` side by side, joined from the left: `next` reads each operand.
  bool joined(const char* keyword, FormQuery::Kind kind, bool (Parser::*next)(std::size_t*), std::size_t* out) {
    std::size_t left = 0;
    if (!(this->*next)(&left)) {
      return false;
    }
    while (isKeyword(keyword)) {
      advance();
      std::size_t right = 0;
      if (!(this->*next)(&right)) {
        return false;
      }
      left = node(kind, {left, right});
    }
    *out = left;
    return true;
  }

  bool orExpression(std::size_t* out) {
    if (++m_depth > kDeepest) {
      return false;
    }
    if (!joined("OR", FormQuery::Kind::Or, &Parser::andExpression, out)) {
      return false;
    }
    --m_depth;
    return true;
  }

  bool andExpression(std::size_t* out) { return joined("AND", FormQuery::Kind::And, &Parser::notExpression, out); }

  bool notExpression(std::size_t* out) { return joined("NOT", FormQuery::Kind::Not, &Parser::unit, out); }

  // A parenthesis, or phrases and NEARs side by side, which are an AND that binds before NOT.
  bool unit(std::size_t* out) {
    // A parenthesis is a whole operand: in a (b) the second part stays unread and parse() refuses
    // the expression.
    if (m_token.type == Token::Open) {
      advance();
      if (!orExpression(out) || m_token.type != Token::Close) {
        return false;
      }
      advance();
      return true;
    }
    std::vector<std::size_t> sets;
    while (isNear() || startsPhrase() || m_token.type == Token::Caret) {
      std::size_t set = 0;
      if (!nearSet(&set)) {
        return false;
      }
      sets.push_back(set);
    }
    if (sets.empty()) {
      return false;
    }
    *out = sets[0];
    for (std::size_t i = 1; i < sets.size(); ++i) {
      *out = node(FormQuery::Kind::And, {*out, sets[i]});
    }
    return true;
  }

  bool nearSet(std::size_t* out) {
    if (!isNear()) {
      // A caret before NEAR is refused, as phrase() takes no NEAR.
      bool initial = false;
      if (m_token.type == Token::Caret) {
        initial = true;
        advance();
      }
      return phrase(initial, out);
    }
    advance();  // NEAR
    advance();  // (
    std::vector<std::size_t> phrases;
    while (startsPhrase()) {
      std::size_t one = 0;
      if (!phrase(false, &one)) {
        return false;
      }
      phrases.push_back(one);
    }
    std::int64_t distance = 10;
    if (m_token.type == Token::Comma) {
      advance();
      if (m_token.type != Token::Bare || m_token.text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
      }
      distance = 0;
      for (const char digit : m_token.text) {
        // Held at the int32 maximum after each digit, so a long number cannot overflow the 64-bit
        // product.
        distance = std::min<std::int64_t>(distance * 10 + (digit - '0'), std::numeric_limits<std::int32_t>::max());
      }
      advance();
    }
    if (phrases.empty() || m_token.type != Token::Close) {
      return false;
    }
    advance();
    *out = node(FormQuery::Kind::Near, phrases);
    m_nodes[*out].distance = distance;
    return true;
  }

  bool phrase(bool initial, std::size_t* out) {
    FormQuery::Leaf leaf;
    leaf.initial = initial;
    for (;;) {
      if (!startsPhrase()) {
        return false;
      }
      // A mark at the front makes each word of this token exact, but not those of other tokens
      // joined by a plus.
      const bool exact = !m_token.text.empty() && m_token.text.front() == kMark;
      std::string text = m_token.text;
      std::replace(text.begin(), text.end(), kMark, ' ');
      // The words of this token start here. In "ab cd" * the star makes only cd a prefix, and
      // after a token without words it must not reach back to the token before the plus.
      const std::size_t first = leaf.words.size();
      ForEachWord(text, [&](WordSpan span) {
        FormQuery::Word word;
        word.folded = text.substr(span.begin, std::min(span.end - span.begin, RussianTokenizer::kLongestWord));
        for (char& c : word.folded) {
          c = static_cast<char>(FoldIndexByte(static_cast<unsigned char>(c)));
        }
        word.exact = exact;
        leaf.words.push_back(std::move(word));
      });
      advance();
      if (m_token.type == Token::Star) {
        if (leaf.words.size() > first) {
          leaf.words.back().prefix = true;
        }
        advance();
      }
      if (m_token.type != Token::Plus) {
        break;
      }
      advance();
    }
    // A leaf may have no words, as from ""; it is kept so that the tree and the leaves' numbers
    // stay whole, and emitLeaf() writes an empty phrase for it.
    m_leaves.push_back(std::move(leaf));
    *out = node(FormQuery::Kind::Leaf, {});
    m_nodes[*out].leaf = m_leaves.size() - 1;
    return true;
  }

  std::string_view m_text;
  std::size_t m_at = 0;
  std::size_t m_depth = 0;
  Token m_token{Token::End, {}};
  std::vector<FormQuery::Leaf>& m_leaves;
  std::vector<FormQuery::Node>& m_nodes;
};

// The 1251 letter of each folded UTF-8 letter, to write a stem into an expression.
std::string AnsiOf(const std::string& utf8) {
  // Built once, by folding each word byte both ways: its folded UTF-8 form is the key and its
  // folded 1251 byte the value. Where bytes fold to the same key, emplace() keeps the first.
  static const std::unordered_map<std::string, char> letters = [] {
    std::unordered_map<std::string, char> made;
    for (int byte = 0x20; byte < 0x100; ++byte) {
      const char c = static_cast<char>(byte);
      if (!IsIndexWordByte(static_cast<unsigned char>(c))) {
        continue;
      }
      std::string key;
      AppendFoldedUtf8(std::string_view(&c, 1), key);
      made.emplace(key, static_cast<char>(FoldIndexByte(static_cast<unsigned char>(c))));
    }
    return made;
  }();
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells the length: 0xD0, which begins many Cyrillic letters, is below 0xE0 and
    // gives 2.
    length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const auto found = letters.find(utf8.substr(i, length));
    out.push_back(found != letters.end() ? found->second : '_');  // '_' parts words: no such stem
    i += length;
  }
  return out;
}

std::string Utf8Of(std::string_view ansi) {
  std::string out;
  AppendFoldedUtf8(ansi, out);
  return out;
}

}  // namespace

bool FormQuery::NeedsForms(std::string_view expression) {
  return expression.find_first_of(std::string_view("\x1A*", 2)) != std::string_view::npos;
}

// A failed parse may leave some leaves and nodes behind, so valid() must be asked before the root
// is used.
FormQuery::FormQuery(std::string_view expression) {
  Parser parser(expression, m_leaves, m_nodes);
  m_valid = parser.parse(&m_root);
}

// Gives each word its options, a stem with the endings it may have, then multiplies them out into
// the alternatives of a phrase, and last writes the FTS5 expression.
FormQueryPlan::FormQueryPlan(const FormQuery& query, const EndingDictionary& endings, RussianTokenizer& tokenizer,
                             Want want)
    : m_query(query), m_want(want) {
  // Endings that are whole forms stand for words whose stem does not begin them.
  std::vector<EndingId> wholeForms;
  for (std::size_t id = 0; id < endings.size(); ++id) {
    if (!endings.text(static_cast<EndingId>(id)).empty() && endings.text(static_cast<EndingId>(id))[0] == RussianTokenizer::kWholeFormMark) {
      wholeForms.push_back(static_cast<EndingId>(id));
    }
  }
  for (const FormQuery::Leaf& leaf : query.leaves()) {
    struct Option {
      std::string stem;
      bool prefix;
      Accept accept;
    };
    std::vector<std::vector<Option>> options;
    for (const FormQuery::Word& word : leaf.words) {
      std::vector<Option> mine;
      if (!word.prefix) {
        const RussianTokenizer::WordForm& form = tokenizer.form(word.folded);
        Accept accept;
        // An exact word takes its own ending only. An ending the dictionary lacks leaves ids
        // empty, and then no hit fits.
        if (word.exact) {
          accept.any = false;
          const EndingId id = endings.find(form.ending);
          if (id != kNoEnding) {
            accept.ids.push_back(id);
          }
        }
        mine.push_back({AnsiOf(form.stem), false, accept});
      } else {
        const std::string whole = Utf8Of(word.folded);
        // Stems that begin with the prefix: every ending continues them, but a whole form need not.
        Accept begun;
        // Without whole forms, a stem that begins with the prefix is proof enough and no ending
        // need be read. With them, a whole form must itself begin with the prefix.
        if (!wholeForms.empty()) {
          begun.any = false;
          for (std::size_t id = 0; id < endings.size(); ++id) {
            const std::string& text = endings.text(static_cast<EndingId>(id));
            if (text.empty() || text[0] != RussianTokenizer::kWholeFormMark || text.compare(1, whole.size(), whole) == 0) {
              begun.ids.push_back(static_cast<EndingId>(id));
            }
          }
        }
        mine.push_back({word.folded, true, begun});
        // Stems shorter than the prefix, whose endings go on with the rest of it.
        for (std::size_t k = word.folded.size() - 1; k >= 1; --k) {
          const std::string rest = Utf8Of(std::string_view(word.folded).substr(k));
          Accept continued;
          continued.any = false;
          for (std::size_t id = 0; id < endings.size(); ++id) {
            const std::string& text = endings.text(static_cast<EndingId>(id));
            const bool whole_form = !text.empty() && text[0] == RussianTokenizer::kWholeFormMark;
            if (whole_form ? text.compare(1, whole.size(), whole) == 0 : text.compare(0, rest.size(), rest) == 0) {
              continued.ids.push_back(static_cast<EndingId>(id));
            }
          }
          // A stem that no ending continues could match nothing and would only use up an
          // alternative.
          if (!continued.ids.empty()) {
            mine.push_back({word.folded.substr(0, k), false, continued});
          }
        }
      }
      options.push_back(std::move(mine));
    }
    PlannedLeaf planned;
    planned.words = leaf.words.size();
    planned.initial = leaf.initial;
    // Every choice of one option a word, the words' own first.
    std::vector<std::size_t> choice(options.size(), 0);
    // Counts through the options like an odometer with the first word fastest: 3 options and 2
    // give 6 alternatives, (0,0), (1,0), (2,0), (0,1) and so on. Each word has at least one
    // option, and a phrase without words still makes one pass, so no leaf is left without an
    // alternative.
    while (planned.alternatives.size() < kMostAlternatives) {
      Alternative alternative;
      std::vector<std::string> stems;
      std::vector<bool> prefixes;
      for (std::size_t w = 0; w < options.size(); ++w) {
        const Option& option = options[w][choice[w]];
        alternative.accept.push_back(option.accept);
        alternative.checked = alternative.checked || !option.accept.any;
        stems.push_back(option.stem);
        prefixes.push_back(option.prefix);
      }
      for (Accept& accept : alternative.accept) {
        std::sort(accept.ids.begin(), accept.ids.end());
      }
      planned.alternatives.push_back(std::move(alternative));
      planned.stems.push_back(std::move(stems));
      planned.prefixes.push_back(std::move(prefixes));
      std::size_t w = 0;
      for (; w < choice.size(); ++w) {
        if (++choice[w] < options[w].size()) {
          break;
        }
        choice[w] = 0;
      }
      if (w == choice.size()) {
        break;
      }
    }
    m_leaves.push_back(std::move(planned));
  }
  if (query.valid()) {
    emit(query.root(), m_expression);
  }
}

// One phrase for each leaf: the first copy of its first alternative, or -1 when nothing was
// written for it.
std::vector<int> FormQueryPlan::countedPhrases() const {
  std::vector<int> phrases;
  for (const PlannedLeaf& leaf : m_leaves) {
    const auto& first = leaf.alternatives.front().phrases;
    phrases.push_back(first.empty() ? -1 : first.front());
  }
  return phrases;
}

// Adds a number to phrases each time the leaf is written, since a NOT can write its left side
// twice. With the alternatives abc* and ab the result is ("abc" * OR "ab"), with kMark before each
// stem.
void FormQueryPlan::emitLeaf(std::size_t leaf, std::string& out) {
  PlannedLeaf& planned = m_leaves[leaf];
  const bool several = planned.alternatives.size() > 1;
  out += several ? "(" : "";
  for (std::size_t a = 0; a < planned.alternatives.size(); ++a) {
    out += a > 0 ? " OR " : "";
    out += planned.initial ? "^ " : "";
    if (planned.stems[a].empty()) {
      out += "\"\"";  // no word: FTS5 matches nothing
    }
    for (std::size_t w = 0; w < planned.stems[a].size(); ++w) {
      out += w > 0 ? " + \"" : "\"";
      out += kMark;
      out += planned.stems[a][w];
      out += planned.prefixes[a][w] ? "\" *" : "\"";
    }
    planned.alternatives[a].phrases.push_back(m_phrases++);
  }
  out += several ? ")" : "";
}

void FormQueryPlan::emit(std::size_t index, std::string& out) {
  const FormQuery::Node& node = m_query.nodes()[index];
  switch (node.kind) {
    case FormQuery::Kind::Leaf:
      emitLeaf(node.leaf, out);
      return;
    case FormQuery::Kind::Near: {
      bool single = true;
      for (const std::size_t child : node.children) {
        single = single && m_leaves[m_query.nodes()[child].leaf].alternatives.size() == 1;
      }
      // NEAR takes phrases only; with alternatives, the books holding all of them, and the
      // distance is tested on the hits.
      out += single ? "NEAR(" : "(";
      for (std::size_t i = 0; i < node.children.size(); ++i) {
        out += i > 0 ? (single ? " " : " AND ") : "";
        emitLeaf(m_query.nodes()[node.children[i]].leaf, out);
      }
      out += single ? ", " + std::to_string(node.distance) + ")" : ")";
      return;
    }
    case FormQuery::Kind::And:
    case FormQuery::Kind::Or:
      out += "(";
      emit(node.children[0], out);
      out += node.kind == FormQuery::Kind::And ? ") AND (" : ") OR (";
      emit(node.children[1], out);
      out += ")";
      return;
    case FormQuery::Kind::Not: {
      // A NOT of stems would drop books where the stem stands in another form: the books of the
      // left side, with the right side's hits where it holds them too. A left side of more than a
      // phrase is not written twice (NOTs in a row would double it each time): the books of
      // either side, then.
      const bool phrase = m_query.nodes()[node.children[0]].kind == FormQuery::Kind::Leaf;
      // a NOT b becomes (a) OR ((a) AND (b)), so a row with a alone is found, and one with both
      // can report b's hits as well. For a left side L that is no phrase it is (L) OR (b).
      out += "(";
      emit(node.children[0], out);
      out += phrase ? ") OR ((" : ") OR (";
      if (phrase) {
        emit(node.children[0], out);
        out += ") AND (";
      }
      emit(node.children[1], out);
      out += phrase ? "))" : ")";
      return;
    }
  }
}

namespace {

// NEAR over hits as FTS5 takes it: a hit of each phrase, all within `distance` words between the
// end of one and the start of the last; what is kept of each phrase's hits is those that take part.
bool NearMatch(std::vector<std::vector<std::int32_t>*>& lists, const std::vector<std::size_t>& words,
               std::int64_t distance) {
  // Each list holds ascending start positions, and at[i] is the current hit of phrase i; these
  // cursors only move forward. There is at least one phrase, as the parser refuses an empty NEAR.
  const std::size_t n = lists.size();
  std::vector<std::size_t> at(n, 0);
  std::vector<std::vector<std::int32_t>> kept(n);
  const auto position = [&](std::size_t i) { return static_cast<std::int64_t>((*lists[i])[at[i]]); };
  const auto lookahead = [&](std::size_t i) {
    return at[i] + 1 < lists[i]->size() ? static_cast<std::int64_t>((*lists[i])[at[i] + 1])
                                        : std::numeric_limits<std::int64_t>::max();
  };
  bool ended = false;
  for (const auto* list : lists) {
    ended = ended || list->empty();
  }
  while (!ended) {
    // The greatest start so far. A hit too far before it is passed over, and one beyond it becomes
    // the new last, so the round is repeated until nothing moves.
    std::int64_t last = position(0);
    bool match = false;
    while (!match && !ended) {
      match = true;
      for (std::size_t i = 0; i < n && !ended; ++i) {
        // With distance 2 and a one-word phrase, last 10 gives first 7: a hit at 7 leaves words 8
        // and 9 between.
        const std::int64_t first = last - static_cast<std::int64_t>(words[i]) - distance;
        if (position(i) < first || position(i) > last) {
          match = false;
          while (!ended && position(i) < first) {
            ended = ++at[i] >= lists[i]->size();
          }
          if (!ended && position(i) > last) {
            last = position(i);
          }
        }
      }
    }
    if (ended) {
      break;
    }
    for (std::size_t i = 0; i < n; ++i) {
      // A hit can take part in several matches but is kept once; comparing with the last one kept
      // is enough, as positions ascend. One-word phrases at {1, 5} and {3} with distance 1 match
      // as 1, 3 and as 5, 3, and the second list keeps a single 3.
      if (kept[i].empty() || kept[i].back() != (*lists[i])[at[i]]) {
        kept[i].push_back((*lists[i])[at[i]]);
      }
    }
    // Moves the cursor whose next hit is nearest, so that hits are met in order. A list at its end
    // counts as farthest, and when each is at its end the search is over.
    std::size_t advance = 0;
    std::int64_t least = lookahead(0);
    for (std::size_t i = 1; i < n; ++i) {
      if (lookahead(i) < least) {
        least = lookahead(i);
        advance = i;
      }
    }
    ended = ++at[advance] >= lists[advance]->size();
  }
  const bool matched = !kept[0].empty();
  // Written back without a match too, which empties the lists.
  for (std::size_t i = 0; i < n; ++i) {
    *lists[i] = std::move(kept[i]);
  }
  return matched;
}

}  // namespace

bool FormQueryPlan::match(std::size_t index, std::vector<std::vector<std::int32_t>>& hits) const {
  const FormQuery::Node& node = m_query.nodes()[index];
  switch (node.kind) {
    case FormQuery::Kind::Leaf:
      return !hits[node.leaf].empty();
    case FormQuery::Kind::Near: {
      std::vector<std::vector<std::int32_t>*> lists;
      std::vector<std::size_t> words;
      for (const std::size_t child : node.children) {
        const std::size_t leaf = m_query.nodes()[child].leaf;
        lists.push_back(&hits[leaf]);
        words.push_back(m_leaves[leaf].words);
      }
      return NearMatch(lists, words, node.distance);
    }
    case FormQuery::Kind::And: {
      // Both sides are worked out before they are joined, here and in the two cases below, because
      // a NEAR trims hits as it goes and && or || could skip the right side's.
      const bool left = match(node.children[0], hits);
      const bool right = match(node.children[1], hits);
      return left && right;
    }
    case FormQuery::Kind::Or: {
      const bool left = match(node.children[0], hits);
      const bool right = match(node.children[1], hits);
      return left || right;
    }
    case FormQuery::Kind::Not: {
      const bool left = match(node.children[0], hits);
      const bool right = match(node.children[1], hits);
      return left && !right;
    }
  }
  return false;
}

// Needs a valid query, whose root it walks. Fills hits with one ascending list for each leaf, then
// lets match() decide on the row, which may still trim the lists under a NEAR.
bool FormQueryPlan::evaluate(const PhrasePositions& positions, FormRecordReader& reader,
                             std::vector<std::vector<std::int32_t>>& hits) {
  hits.resize(m_leaves.size());
  for (std::size_t l = 0; l < m_leaves.size(); ++l) {
    const PlannedLeaf& leaf = m_leaves[l];
    std::vector<std::int32_t>& kept = hits[l];
    kept.clear();
    int sources = 0;
    for (const Alternative& alternative : leaf.alternatives) {
      const std::size_t before = kept.size();
      for (const int phrase : alternative.phrases) {
        for (const std::int32_t at : positions(phrase)) {
          bool fits = at >= 0 && (!leaf.initial || at == 0);
          for (std::size_t w = 0; fits && alternative.checked && w < alternative.accept.size(); ++w) {
            const Accept& accept = alternative.accept[w];
            EndingId id = 0;
            // Word w of the phrase stands at at + w: for a phrase at 12, the second word's ending
            // is read at 13. A position the reader cannot give does not fit.
            fits = accept.any ||
                   (reader.at(static_cast<std::uint32_t>(at) + static_cast<std::uint32_t>(w), &id) &&
                    (accept.ids.size() == 1 ? accept.ids[0] == id
                                            : std::binary_search(accept.ids.begin(), accept.ids.end(), id)));
          }
          if (fits) {
            kept.push_back(at);
          }
        }
        if (kept.size() > before) {
          ++sources;
          break;  // another copy of the same phrase gives the same hits
        }
      }
    }
    if (sources > 1) {  // each phrase's hits come in order
      // {4, 9} and {4, 7} from two alternatives become {4, 7, 9}; NearMatch() relies on this
      // order.
      std::sort(kept.begin(), kept.end());
      kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    }
  }
  return match(m_query.root(), hits);
}
