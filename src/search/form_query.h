#pragma once

#include "search/form_record.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class RussianTokenizer;

// A query (Fts5QueryOf's expression) whose words must stand in the text in the form typed, or
// whose prefixes must begin words: the index holds stems only, so FTS5 finds the books that hold
// the stems, and each book's record of endings tells which of their hits are the words asked for.
// The expression is then evaluated again over those hits alone, as FTS5 would evaluate it over an
// index of the forms themselves: phrases, NEAR, AND, OR and NOT.
class FormQuery {
 public:
  struct Word {
    std::string folded;  // 1251, folded
    bool exact = false;
    bool prefix = false;
  };
  struct Leaf {  // a phrase: words one after another
    std::vector<Word> words;
    bool initial = false;  // ^: the first word of the text
  };
  enum class Kind { Leaf, Near, And, Or, Not };
  struct Node {
    Kind kind = Kind::Leaf;
    std::size_t leaf = 0;               // Leaf
    std::vector<std::size_t> children;  // nodes; of a Near, its Leaf nodes
    std::int64_t distance = 10;         // Near
  };

  // Whether the expression needs the records of endings: a word marked for its exact form, or a prefix.
  static bool NeedsForms(std::string_view expression);

  explicit FormQuery(std::string_view expression);
  // False for an expression FTS5 refuses as well.
  bool valid() const { return m_valid; }
  const std::vector<Leaf>& leaves() const { return m_leaves; }
  const std::vector<Node>& nodes() const { return m_nodes; }
  std::size_t root() const { return m_root; }

 private:
  bool m_valid = false;
  std::vector<Leaf> m_leaves;
  std::vector<Node> m_nodes;
  std::size_t m_root = 0;
};

// A FormQuery made for one index file, whose dictionary of endings says which endings each word
// may have: the FTS5 expression of stems that finds every book that may match, and the test of
// each book's hits. One plan serves one statement at a time.
class FormQueryPlan {
 public:
  enum class Want { Figures, PhraseRows, Places };

  FormQueryPlan(const FormQuery& query, const EndingDictionary& endings, RussianTokenizer& tokenizer, Want want);

  const std::string& expression() const { return m_expression; }
  Want want() const { return m_want; }
  std::size_t leafCount() const { return m_leaves.size(); }
  // Of each leaf, the phrase of FTS5's expression whose rows bm25 counts.
  std::vector<int> countedPhrases() const;

  // The hits of the row: given the positions of each of FTS5's phrases in it and the row's record
  // of endings, whether the row matches; places gets each hit as (first word, words).
  using PhrasePositions = std::function<const std::vector<std::int32_t>&(int phrase)>;
  bool evaluate(const PhrasePositions& positions, FormRecordReader& record,
                std::vector<std::vector<std::int32_t>>& hits);
  std::size_t leafWords(std::size_t leaf) const { return m_leaves[leaf].words; }

  // Filled by whoever runs the expression: the rows holding each leaf.
  std::vector<std::int64_t> phraseRows;
  bool phraseRowsKnown = false;
  FormRecordReader record;
  // Kept from row to row by whoever evaluates them.
  std::vector<std::vector<std::int32_t>> phrasePositions;
  std::vector<bool> phraseRead;
  std::vector<std::vector<std::int32_t>> leafHits;

 private:
  struct Accept {
    bool any = true;
    std::vector<EndingId> ids;  // sorted
  };
  struct Alternative {
    std::vector<Accept> accept;  // of each word
    std::vector<int> phrases;    // FTS5's phrases that give its positions
    bool checked = false;        // some word's ending is tested
  };
  struct PlannedLeaf {
    std::vector<Alternative> alternatives;  // the first one is the words' own stems
    std::vector<std::vector<std::string>> stems;  // of each alternative, 1251
    std::vector<std::vector<bool>> prefixes;
    std::size_t words = 0;
    bool initial = false;
  };

  void emit(std::size_t node, std::string& out);
  void emitLeaf(std::size_t leaf, std::string& out);
  bool match(std::size_t node, std::vector<std::vector<std::int32_t>>& hits) const;

  const FormQuery& m_query;
  Want m_want;
  std::vector<PlannedLeaf> m_leaves;
  std::string m_expression;
  int m_phrases = 0;
};
