/*
 * Runs the search index on real SQLite files in temporary folders: what queries find, how hits
 * lead back to the text, which books need indexing again, how damaged or outdated files are
 * replaced, and how several indexes are ranked as one. Texts and queries are written here in UTF-8
 * but indexed in 1251, so they pass through Utf8ToAnsi on the way in and AnsiToUtf8 on the way
 * out. Writes stand between begin and commit, which IndexAll does for a whole list. Tests that
 * reopen a file close the first index beforehand.
 */
#include "search/hit_text.h"
#include "search/index_set.h"
#include "search/query_text.h"
#include "search/search_index.h"
#include "search/token_stream.h"
#include "search/word_folding.h"
#include "search_fixture.h"
#include "support/temp_dir.h"

#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <filesystem>
#include <fstream>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// Built once and shared by the tests, which copy it before changing a book. A book's record equals
// its place in the list, so Library()[1] is record 1.
const std::vector<FixtureBook>& Library() {
  static const std::vector<FixtureBook> books = {
      Book(0, "Мой дядя самых честных правил, когда не в шутку занемог, он уважать себя заставил."),
      Book(1, "Старик ловил неводом рыбу, старуха пряла свою пряжу. Раз он в море закинул невод."),
      Book(2, "Белеет парус одинокий в тумане моря голубом. Что ищет он в стране далёкой?"),
      Book(3, "Мороз и солнце; день чудесный! Ещё ты дремлешь, друг прелестный."),
      Book(4, "Честные люди не лгут. Дядя Ваня сидел в саду, а море шумело далеко."),
      Book(5, "Ёлка в лесу родилась. В лесу она росла. Зимой и летом стройная, зелёная была."),
  };
  return books;
}

// Gives each test its own folder with a newly made index of the library, so what one test writes
// is not seen by another.
class SearchIndexTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test's body from running, so the tests may take the index as
  // made and filled.
  void SetUp() override {
    index = std::make_unique<SearchIndex>(dir.file("disc.sqlite"));
    ASSERT_EQ(index->opening(), SearchIndex::Opening::Created);
    ASSERT_TRUE(IndexAll(*index, Library()));
  }
  // Declared before the index, so it is destroyed after it: the database is closed by the time its
  // folder goes.
  TempDir dir;
  // A pointer, so that a test can close the index with reset and open the same file again.
  std::unique_ptr<SearchIndex> index;
};

TEST_F(SearchIndexTest, QueriesFindTheirBooks) {
  struct Case {
    const char* query;
    std::vector<std::int32_t> records;
  };
  // Words match by stem unless an exact form is asked for. NEAR counts the words between its
  // phrases: in book 4 five words part "Дядя" from "море", so a distance of 5 finds it and 2 does
  // not. Plain words side by side must all be in the book.
  const std::vector<Case> cases = {
      {"дядя", {0, 4}},
      {"дяди", {0, 4}},                  // another form of the word
      {"ЧЕСТНОГО", {0, 4}},
      {"море", {1, 2, 4}},                 // моря, море
      {"ёлки", {5}},                       // ё folds to е both ways
      {"елка", {5}},
      {"далекой", {2, 4}},                 // далёкой, далеко: one stem
      {"\"честных правил\"", {0}},
      {"\"правил честных\"", {}},          // a phrase keeps its order
      {"\"дядя ваня\"", {4}},
      {"NEAR(дядя море, 5)", {4}},
      {"NEAR(дядя море, 2)", {}},
      {"NEAR(старик невод)", {1}},
      {"мороз OR парус", {2, 3}},
      {"море NOT старик", {2, 4}},
      {"дяд*", {0, 4}},
      {"прелест*", {3}},
      {"солнце день", {3}},
      {"солнце парус", {}},
      {"Мой дядя самых честных правил.", {0}},  // a quotation with its punctuation
      {"кто-нибудь", {}},
      {"он", {0, 1, 2, 5}},                // its own stem, and the stem of она
      {"\"он в море\"", {1}},
      {"\"дядя самых\"", {0}},
  };
  for (const Case& c : cases) {
    const QueryResult result = index->search(Utf8ToAnsi(c.query), false);
    EXPECT_TRUE(result.valid) << c.query << ": " << result.error;
    std::vector<std::int32_t> records;
    for (const SearchHit& hit : result.hits) {
      records.push_back(hit.record);
    }
    // Hits come in order of rank, while this table tells only which books are found, so both sides
    // are compared by record.
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, c.records) << c.query;
  }
}

TEST_F(SearchIndexTest, RanksTheBookWithMoreHitsFirstAndCountsThem) {
  const QueryResult result = index->search(Utf8ToAnsi("невод"), false);
  ASSERT_EQ(result.hits.size(), 1U);
  // Book 1 has "неводом" and "невод": two forms of one stem, both counted.
  EXPECT_EQ(result.hits[0].hits, 2);
  const auto sea = index->search(Utf8ToAnsi("лесу"), false).hits;
  ASSERT_EQ(sea.size(), 1U);
  EXPECT_EQ(sea[0].hits, 2);

  SearchIndex more(dir.file("ranks.sqlite"));
  ASSERT_TRUE(IndexAll(more, {Book(7, "Кот и пёс. Кот спит, кот ест, кот мурлычет."),
                              Book(8, "Кот вышел из дома, и за ним закрыли дверь сада и дома."),
                              Book(9, "Дом, сад, дорога.")}));
  // ElementsAre checks the order too. Book 7 has the word four times in nine words, book 8 once in
  // twelve, so 7 leads; book 9 lacks it.
  EXPECT_THAT(Found(more, "кот"), ElementsAre(7, 8));
}

TEST_F(SearchIndexTest, AnExactFormKeepsOnlyTheFormTyped) {
  EXPECT_THAT(Found(*index, "дядя", true), UnorderedElementsAre(0, 4));
  EXPECT_THAT(Found(*index, "честных", true), ElementsAre(0));
  EXPECT_THAT(Found(*index, "честные", true), ElementsAre(4));
  // The library has "честных" and "честные" but not this form, so the shared stem must not let
  // them in.
  EXPECT_THAT(Found(*index, "честной", true), IsEmpty());
  EXPECT_THAT(Found(*index, "ёлка", true), ElementsAre(5));  // ё and е stay one letter
  EXPECT_THAT(Found(*index, "\"честных правил\"", true), ElementsAre(0));
  EXPECT_THAT(Found(*index, "\"честные правила\"", true), IsEmpty());
  EXPECT_THAT(Found(*index, "NEAR(дядя море, 5)", true), ElementsAre(4));
  // Each side of an OR keeps its own form: "моря" is in book 2, and the "море" of books 1 and 4
  // matches neither side.
  EXPECT_THAT(Found(*index, "моря OR морю", true), ElementsAre(2));
  EXPECT_THAT(Found(*index, "\"он в море\"", true), ElementsAre(1));
  EXPECT_THAT(Found(*index, "\"он в моря\"", true), IsEmpty());
  // A prefix goes by letters even in exact search, so "Мороз" in book 3 is found beside "море" and
  // "моря".
  EXPECT_THAT(Found(*index, "мор*", true), UnorderedElementsAre(1, 2, 3, 4));
}

// Each query's books and hit counts as the fixture's text holds them in the form typed. Where
// formMatters, the same query over stems finds something else, so a filter that lets other forms
// through fails here. The books go in two transactions, as a long indexing run writes them.
TEST(ExactFormSearch, FindsTheFormsTypedAndCountsTheirHits) {
  const std::vector<FixtureBook> first = {
      Book(20, "Стол стоял у окна. На столе лежала книга, под столом спал кот. Столы были новые."),
      Book(21, "Книга лежала на столе. Книги стояли на полке, а книгу он читал. Ёж сидел под столом."),
  };
  const std::vector<FixtureBook> second = {
      Book(22, "Ежи живут в лесу. ЁЖ ФЫРКНУЛ. Еж убежал. Старый стол и новый стол."),
      Book(23, "Он читал книгу у окна. Она читала книги. Они читали вслух."),
  };
  TempDir dir;
  SearchIndex index(dir.file("exact.sqlite"));
  ASSERT_TRUE(IndexAll(index, first));
  ASSERT_TRUE(IndexAll(index, second));
  // Points into the two lists above, which must not change or move while it is in use.
  std::map<std::int32_t, const FixtureBook*> texts;
  for (const auto* part : {&first, &second}) {
    for (const FixtureBook& book : *part) {
      texts[book.book.record] = &book;
    }
  }
  using Hits = std::map<std::int32_t, int>;
  // The records expected with their hit counts. Where formMatters is false the stem search is not
  // compared, since it may well find the same.
  struct Case {
    const char* query;
    Hits hits;
    bool formMatters;
  };
  // A NEAR counts the words of all its phrases. In book 20 one word stands between "книга" and
  // "столом", which makes two hits. In book 21 five words stand between "книгу" and "столом", too
  // many for a distance of 3, so that query finds nothing.
  const std::vector<Case> cases = {
      {"стол", {{20, 1}, {22, 2}}, true},
      {"столе", {{20, 1}, {21, 1}}, true},
      {"СТОЛОМ", {{20, 1}, {21, 1}}, true},
      {"книгу", {{21, 1}, {23, 1}}, true},
      {"КНИГИ", {{21, 1}, {23, 1}}, true},
      {"она", {{23, 1}}, true},
      {"ёж", {{21, 1}, {22, 2}}, true},  // Ёж, ЁЖ and Еж: ё and е are one letter
      {"еж", {{21, 1}, {22, 2}}, true},
      {"ежи", {{22, 1}}, true},
      {"\"на столе\"", {{20, 1}, {21, 1}}, false},
      {"\"на стол\"", {}, true},
      {"\"новый стол\"", {{22, 1}}, false},
      {"\"новые стол\"", {}, true},
      {"\"ёж сидел\"", {{21, 1}}, false},
      {"\"ежи сидел\"", {}, true},
      {"NEAR(книга столом, 3)", {{20, 2}}, true},
      {"NEAR(книгу столом, 3)", {}, true},
      {"столо*", {{20, 1}, {21, 1}}, false},
      {"книг*", {{20, 1}, {21, 3}, {23, 2}}, false},
      {"столы OR ежи", {{20, 1}, {22, 1}}, true},
      {"стол NOT ежи", {{20, 1}}, true},
  };
  // Returns a map by record, so rank plays no part in the comparisons. An invalid query is
  // reported here and gives an empty map, which alone would look like a query that rightly found
  // nothing.
  const auto hitsOf = [&](const char* query, bool exact) {
    const QueryResult result = index.search(Utf8ToAnsi(query), exact);
    EXPECT_TRUE(result.valid) << query << ": " << result.error;
    Hits hits;
    for (const SearchHit& hit : result.hits) {
      hits[hit.record] = hit.hits;
    }
    return hits;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hitsOf(c.query, true), c.hits) << c.query;
    if (c.formMatters) {
      EXPECT_NE(hitsOf(c.query, false), c.hits) << c.query << " tells no form from another";
    }
    // A word's hits stand in the text in its form, letter case and ё aside.
    const std::string word = Utf8ToAnsi(c.query);
    // Phrases, prefixes, NEAR and OR are left out: the text of one of their hits need not equal
    // the query. What remains is a single word.
    if (word.find_first_of(" \"*(") != std::string::npos) {
      continue;
    }
    // Query and found text are folded the same way before they are compared, so "ёж" equals the
    // "ЁЖ" and the "Еж" of book 22.
    std::string folded;
    AppendFoldedUtf8(word, folded);
    for (const auto& [record, count] : c.hits) {
      const std::string& text = texts.at(record)->text;
      // hitPlaces gives places counted in words, and HitRanges turns them into byte ranges of the
      // text. The number of ranges must agree with the count that search gave.
      const auto ranges = HitRanges(text, index.hitPlaces(word, true, record));
      EXPECT_EQ(ranges.size(), static_cast<std::size_t>(count)) << c.query << " in " << record;
      for (const TextRange& range : ranges) {
        std::string found;
        AppendFoldedUtf8(std::string_view(text).substr(range.begin, range.end - range.begin), found);
        EXPECT_EQ(found, folded) << c.query << " in " << record;
      }
    }
  }
}

TEST_F(SearchIndexTest, AnyTextGivesResultsOrTheInvalidQueryMessage) {
  // Broken syntax, columns that may not exist, SQL, control characters and great lengths. The
  // explicit length on one of them keeps its NUL, where a plain literal would end.
  const std::vector<std::string> queries = {
      "\"", "\"незакрытая", "NOT", "AND", "OR море", "NEAR(", "NEAR(море", "NEAR(море, x)",
      "*", "**", "дядя**", "(", ")", "((море)", "^", "+", "body:море", "text:море", "-море",
      "море'); DROP TABLE books; --", "'", "\\", "{body}: море", "море:", "%", "NEAR(a b, -1)",
      "NEAR(a b, 99999999999999999999)", "rank:bm25", "\x1A", std::string("мо\0ре", 5),
      "\"\"", "\"\"\"", "мо\"ре", "ё*", "* море", "море NOT", std::string(5000, '('),
      std::string(20000, 'a'), "AND AND AND", "NEAR(NEAR(a b) c)", "a:b:c", "^море", "+море",
  };
  for (const bool exact : {false, true}) {
    for (const std::string& utf8 : queries) {
      const QueryResult result = index->search(Utf8ToAnsi(utf8), exact);
      // Whether a query here is valid is left open. What is ruled out is any other error, such as
      // SQLite's own text or a report of damage.
      if (!result.valid) {
        EXPECT_EQ(result.error, kInvalidQueryMessage) << utf8;
      }
    }
  }
  // A query with no word in it is not a mistake: it is valid and finds nothing.
  for (const char* blank : {"", "   ", "!!!", "«»", "—"}) {
    const QueryResult result = index->search(Utf8ToAnsi(blank), false);
    EXPECT_TRUE(result.valid) << blank;
    EXPECT_THAT(result.hits, IsEmpty()) << blank;
  }
  // These are broken beyond doubt, so here the message is required and not merely allowed.
  for (const char* invalid : {"\"море", "NOT", "море NOT", "NEAR(море"}) {
    const QueryResult result = index->search(Utf8ToAnsi(invalid), false);
    EXPECT_FALSE(result.valid) << invalid;
    EXPECT_EQ(result.error, kInvalidQueryMessage) << invalid;
  }
  // The index is still whole after all that.
  EXPECT_THAT(Found(*index, "дядя"), UnorderedElementsAre(0, 4));
  EXPECT_EQ(index->indexedCount(), Library().size());
}

TEST_F(SearchIndexTest, HitsMapBackToTheirCharactersAndTheBestSentence) {
  // The text is in 1251, one byte a letter, so a range's offsets count characters as well as
  // bytes.
  const FixtureBook& book = Library()[1];
  const auto places = index->hitPlaces(Utf8ToAnsi("невод"), false, 1);
  ASSERT_EQ(places.size(), 2U);
  const auto ranges = HitRanges(book.text, places);
  ASSERT_EQ(ranges.size(), 2U);
  EXPECT_EQ(AnsiToUtf8(std::string_view(book.text).substr(ranges[0].begin, ranges[0].end - ranges[0].begin)),
            "неводом");
  EXPECT_EQ(AnsiToUtf8(std::string_view(book.text).substr(ranges[1].begin, ranges[1].end - ranges[1].begin)),
            "невод");

  // A phrase of two words gives one place and one range, with the space between the words inside
  // it.
  const auto phrase = HitRanges(book.text, index->hitPlaces(Utf8ToAnsi("\"старуха пряла\""), false, 1));
  ASSERT_EQ(phrase.size(), 1U);
  EXPECT_EQ(AnsiToUtf8(std::string_view(book.text).substr(phrase[0].begin, phrase[0].end - phrase[0].begin)),
            "старуха пряла");

  const std::string text = Utf8ToAnsi(
      "Глава первая.\r\n\r\nВ лесу было тихо. Море шумело; море звало, и море пело. Потом море стихло.");
  SearchIndex one(dir.file("one.sqlite"));
  FixtureBook sea;
  // Book supplies the record and the archive's description alone; the text is set apart because it
  // is already in 1251.
  sea.book = Book(3, "").book;
  sea.text = text;
  ASSERT_TRUE(IndexAll(one, {sea}));
  const auto seaRanges = HitRanges(text, one.hitPlaces(Utf8ToAnsi("море"), false, 3));
  ASSERT_EQ(seaRanges.size(), 4U);
  // The sentence with most hits wins: the middle one has three of the four, against one in the
  // last and none in the first two.
  const Snippet snippet = BestSentence(text, seaRanges);
  EXPECT_EQ(AnsiToUtf8(std::string_view(text).substr(snippet.shown.begin, snippet.shown.end - snippet.shown.begin)),
            "Море шумело; море звало, и море пело.");
  EXPECT_EQ(snippet.marks.size(), 3U);
  // Marks are ranges in the whole text, not offsets from the start of the sentence.
  EXPECT_EQ(snippet.marks[0], seaRanges[0]);

  // The sentence is 37 bytes long, so a limit of 20 forces a cut. The cut must still hold a whole
  // hit, with its marks inside what is shown.
  const Snippet cut = BestSentence(text, seaRanges, 20);
  EXPECT_LE(cut.shown.end - cut.shown.begin, 20U);
  ASSERT_FALSE(cut.marks.empty());
  EXPECT_GE(cut.marks.front().begin, cut.shown.begin);
  EXPECT_LE(cut.marks.back().end, cut.shown.end);
  // A record that is not in the index has no places, and asking for it is no error.
  EXPECT_THAT(one.hitPlaces(Utf8ToAnsi("море"), false, 99), IsEmpty());
}

TEST(HitRangesTest, EachPlaceGivesItsWordsCharactersInTheTextsOrder) {
  // Words 0..5: "Ёж", "ел", "5", "груш", "у", "дома"; signs and line breaks part them.
  const std::string text = Utf8ToAnsi("Ёж ел 5 груш-у, дома!\r\n");
  // A place is the number of its first word, from 0, and how many words it spans.
  struct Case {
    std::vector<HitPlace> places;
    std::vector<std::string> hits;
  };
  // The place {3, 3} covers words 3, 4 and 5, so its range runs from "груш" to the end of "дома",
  // with the hyphen and the comma but not the "!". The place {5, 2} would need a word 6 that does
  // not exist, so it is left out whole and not cut to "дома".
  const std::vector<Case> cases = {
      {{}, {}},
      {{{0, 1}}, {"Ёж"}},
      {{{5, 1}}, {"дома"}},                           // the last word of the text
      {{{3, 3}}, {"груш-у, дома"}},                    // a phrase to the last word
      {{{4, 1}, {1, 2}}, {"ел 5", "у"}},                // in the text's order
      {{{2, 0}}, {"5"}},                               // a place of no words spans its first
      {{{5, 2}, {6, 1}, {-1, 1}, {1, 1}}, {"ел"}},      // beyond the words, or before them: left out
  };
  for (const Case& c : cases) {
    std::vector<std::string> hits;
    for (const TextRange& range : HitRanges(text, c.places)) {
      hits.push_back(AnsiToUtf8(std::string_view(text).substr(range.begin, range.end - range.begin)));
    }
    EXPECT_EQ(hits, c.hits) << c.places.size();
  }
}

// Walks through what an indexing run does when the catalogue has changed: ask which books are
// missing, drop those that are gone, add the missing ones and commit.
TEST_F(SearchIndexTest, AChangedListIndexesOnlyWhatChanged) {
  std::vector<FixtureBook> next = Library();
  next[2] = Book(2, "Книга о лётчиках и штурманах.");                   // another text, another size
  next.erase(next.begin() + 3);                                       // gone from the catalogue
  next.push_back(Book(6, "Новая книга про лётчиков."));              // new
  next[0].book.time += 1;                                             // touched archive
  next[1].book.codePage = "KOI8-R";                                   // read in another code page
  // A change of size, time or code page is enough for a book to be indexed again. Books 4 and 5
  // are untouched and do not come back.
  const auto missing = index->booksToIndex(BooksOf(next));
  std::vector<std::int32_t> records;
  for (const IndexedBook& book : missing) {
    records.push_back(book.record);
  }
  EXPECT_THAT(records, ElementsAre(0, 1, 2, 6));

  ASSERT_EQ(index->begin(), WriteStatus::Ok);
  // Takes out book 3, which is not in the new list. It stands in the same transaction as the
  // additions, so the index goes from the old list to the new one in one commit.
  ASSERT_EQ(index->keepOnly(BooksOf(next)), WriteStatus::Ok);
  for (const IndexedBook& book : missing) {
    // booksToIndex returns descriptions without texts, so the text is looked up by record. The
    // search cannot fail, because the missing books were drawn from this list.
    const auto found = std::find_if(next.begin(), next.end(),
                                    [&](const FixtureBook& f) { return f.book.record == book.record; });
    ASSERT_EQ(index->add(book, found->text), WriteStatus::Ok);
  }
  ASSERT_EQ(index->commit(), WriteStatus::Ok);
  EXPECT_THAT(index->booksToIndex(BooksOf(next)), IsEmpty());
  // The query is typed with "е" and the texts have "ё"; the two fold together.
  EXPECT_THAT(Found(*index, "летчик"), UnorderedElementsAre(2, 6));
  EXPECT_THAT(Found(*index, "парус"), IsEmpty());   // the old text of book 2
  EXPECT_THAT(Found(*index, "мороз"), IsEmpty());   // book 3 is gone
  // Book 0 was added a second time under its record and is still found once.
  EXPECT_THAT(Found(*index, "дядя"), UnorderedElementsAre(0, 4));
  EXPECT_EQ(index->indexedCount(), next.size());

  // The next start finds all of it.
  index.reset();
  // The first index is closed by now, so what is found here was read from the file.
  SearchIndex reopened(dir.file("disc.sqlite"));
  EXPECT_EQ(reopened.opening(), SearchIndex::Opening::Opened);
  EXPECT_THAT(reopened.booksToIndex(BooksOf(next)), IsEmpty());
  EXPECT_THAT(Found(reopened, "лётчики"), UnorderedElementsAre(2, 6));
}

// Tokens made ahead of the write must index just as text given to add does. The phrase shows that
// word order is kept, the other two queries that both stems and typed forms are.
TEST_F(SearchIndexTest, PretokenisedBooksIndexAsTheirText) {
  RussianTokenizer tokenizer;
  TokenStream tokens;
  const FixtureBook book = Book(9, "Штормовое море грохотало у скал");
  tokens.fill(tokenizer, book.text);
  ASSERT_EQ(index->begin(), WriteStatus::Ok);
  ASSERT_EQ(index->add(book.book, tokens), WriteStatus::Ok);
  ASSERT_EQ(index->commit(), WriteStatus::Ok);
  EXPECT_THAT(Found(*index, "\"море грохотало\""), ElementsAre(9));
  EXPECT_THAT(Found(*index, "скалы"), ElementsAre(9));
  EXPECT_THAT(Found(*index, "скал", true), ElementsAre(9));
}

TEST_F(SearchIndexTest, AFailedBookIsSkippedUntilItsArchiveChanges) {
  FixtureBook broken = Book(10, "");
  ASSERT_EQ(index->begin(), WriteStatus::Ok);
  // Leaves a record of the book without a text, so that an unreadable archive is not unpacked
  // again at every start.
  ASSERT_EQ(index->addFailed(broken.book), WriteStatus::Ok);
  ASSERT_EQ(index->commit(), WriteStatus::Ok);
  std::vector<IndexedBook> list = BooksOf(Library());
  list.push_back(broken.book);
  EXPECT_THAT(index->booksToIndex(list), IsEmpty());
  EXPECT_EQ(index->failedCount(), 1U);
  // The size no longer matches the one kept with the failure, so the book is due again, and it is
  // the one book returned.
  list.back().size += 1;
  EXPECT_EQ(index->booksToIndex(list).size(), 1U);
}

TEST(SearchIndexFile, ADamagedFileIsSetAsideAndRebuilt) {
  // One way of spoiling a closed index file. The lambdas below capture nothing, so they convert to
  // a plain function pointer.
  struct Damage {
    const char* name;
    void (*spoil)(const std::string& path);
  };
  const std::vector<Damage> damages = {
      {"not a database", [](const std::string& path) {
         std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(10000, 'x');
       }},
      {"pages overwritten", [](const std::string& path) {
         // Opening for both reading and writing keeps the contents, where output alone would empty
         // the file.
         std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
         // Starts past the first 4096 bytes, so the file header stays whole and the file still
         // looks like a database.
         file.seekp(4096 + 100);
         file << std::string(8192, '\xA5');
       }},
      {"another program's database", [](const std::string& path) {
         std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
         file.seekp(68);  // SQLite's application id
         file << "ZZZZ";
       }},
  };
  for (const Damage& damage : damages) {
    TempDir dir;
    const std::string path = dir.file("disc.sqlite");
    {
      SearchIndex index(path);
      std::vector<FixtureBook> many;
      for (int i = 0; i < 200; ++i) {
        many.push_back(Book(i, "Книга номер " + std::to_string(i) + " о море и о дяде, и о прочем. " +
                                   std::string(400, 'w')));
      }
      ASSERT_TRUE(IndexAll(index, many));
    }
    // A log left behind could put good pages back over the spoiled ones when the file is opened.
    // Removing a file that is not there does nothing.
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    damage.spoil(path);
    SearchIndex index(path);
    EXPECT_EQ(index.opening(), SearchIndex::Opening::RebuiltDamaged) << damage.name;
    // The user is told where the old file went, so the message must hold its full new path.
    EXPECT_NE(index.message().find(path + ".damaged"), std::string::npos) << damage.name;
    EXPECT_TRUE(std::filesystem::exists(path + ".damaged")) << damage.name;
    EXPECT_EQ(index.indexedCount(), 0U);
    // The new index must take writes and answer queries at once, not merely open.
    EXPECT_TRUE(IndexAll(index, {Book(1, "Снова море")})) << damage.name;
    EXPECT_THAT(Found(index, "море"), ElementsAre(1)) << damage.name;
  }
}

// An index of one book, then changed behind its back by the statement.
bool IndexedThenChanged(const std::string& path, const char* sql) {
  {
    // The index is closed at the end of this scope, before the plain SQLite connection below
    // changes the file.
    SearchIndex index(path);
    if (!IndexAll(index, {Book(1, "Старое море")})) {
      return false;
    }
  }
  sqlite3* db = nullptr;
  const bool changed = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                       sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  // Reached after a failure as well: a failed open may still leave a handle to close, and closing
  // a null one does nothing.
  sqlite3_close(db);
  return changed;
}

TEST(SearchIndexFile, AnIndexOfAnEarlierLayoutIsMadeAgainWithoutAMessage) {
  // The first layout, and the one that kept each word's exact form beside its stem in FTS5.
  for (const char* earlier : {"PRAGMA user_version=0", "DROP TABLE forms; DROP TABLE endings; PRAGMA user_version=1"}) {
    SCOPED_TRACE(earlier);
    TempDir dir;
    const std::string path = dir.file("disc.sqlite");
    ASSERT_TRUE(IndexedThenChanged(path, earlier));

    SearchIndex index(path);
    // An outdated layout is told apart from damage. The index is made again, but no file is set
    // aside and nothing is said, since its books can simply be indexed anew.
    EXPECT_EQ(index.opening(), SearchIndex::Opening::RebuiltOutdated);
    EXPECT_THAT(index.message(), IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
    EXPECT_EQ(index.indexedCount(), 0U);
    ASSERT_TRUE(IndexAll(index, {Book(2, "Новое море")}));
    EXPECT_THAT(Found(index, "море"), ElementsAre(2));
    // An exact search shows that the new file has the present layout, because the second case
    // above had dropped the table of forms.
    EXPECT_THAT(Found(index, "новое", true), ElementsAre(2));
  }
}

TEST(SearchIndexFile, AnIndexMadeBeforeTheBooksKeptTheirCodePageKeepsItsBooks) {
  // Made before the books kept the page chosen for them, or before they kept the page read.
  for (const char* before : {"ALTER TABLE books DROP COLUMN page; ALTER TABLE books DROP COLUMN read",
                             "ALTER TABLE books DROP COLUMN read"}) {
    SCOPED_TRACE(before);
    TempDir dir;
    const std::string path = dir.file("disc.sqlite");
    ASSERT_TRUE(IndexedThenChanged(path, before));

    SearchIndex index(path);
    // Opened and not rebuilt: the lacking columns cost no book its place in the index.
    EXPECT_EQ(index.opening(), SearchIndex::Opening::Opened);
    EXPECT_EQ(index.indexedCount(), 1U);
    EXPECT_THAT(Found(index, "море"), ElementsAre(1));
    EXPECT_EQ(index.readIn(1), "") << "the page it was read in is not known";
    // Book names no code page, which matches what is assumed of a book that was stored without
    // one.
    FixtureBook book = Book(1, "Старое море");
    EXPECT_THAT(index.booksToIndex({book.book}), IsEmpty()) << "read in the check's code page, as it was";
    // A page chosen for the book afterwards differs from what is stored, so the book is due again.
    // Once it is indexed with that page, both the check and readIn know it.
    book.book.codePage = "KOI8-R";
    book.book.readIn = "KOI8-R";
    EXPECT_EQ(index.booksToIndex({book.book}).size(), 1U);
    ASSERT_TRUE(IndexAll(index, {book}));
    EXPECT_THAT(index.booksToIndex({book.book}), IsEmpty());
    EXPECT_EQ(index.readIn(1), "KOI8-R");
    EXPECT_EQ(index.readIn(2), "") << "no such book";
  }
}

// A damage that shows only in use (a query, a write) is mended at the next start.
TEST(SearchIndexFile, ADamageMetInUseIsSetAsideAtTheNextStart) {
  TempDir dir;
  const std::string path = dir.file("disc.sqlite");
  // The full-text table's segments go: the schema still opens, a query meets the damage.
  ASSERT_TRUE(IndexedThenChanged(path, "DELETE FROM text_data WHERE id > 10"));
  {
    SearchIndex index(path);
    // Opening must succeed here, or the query below would not be the one to meet the damage.
    ASSERT_EQ(index.opening(), SearchIndex::Opening::Opened);
    const QueryResult result = index.search("море", false);
    EXPECT_FALSE(result.valid);
    // Sets damage apart from a mistyped query: both make the result invalid, but this one is not
    // the user's to correct.
    EXPECT_FALSE(result.invalidQuery);
    EXPECT_THAT(result.error, ::testing::HasSubstr("повреждён"));
  }
  SearchIndex index(path);
  // The first index had to be closed before this; the damage is dealt with on opening, not in the
  // middle of use.
  EXPECT_EQ(index.opening(), SearchIndex::Opening::RebuiltDamaged);
  EXPECT_TRUE(std::filesystem::exists(path + ".damaged"));
  ASSERT_TRUE(IndexAll(index, {Book(2, "Новое море")}));
  EXPECT_THAT(Found(index, "море"), ElementsAre(2));
}

// Two discs' indexes searched together score each book as one index of both would: here a word
// that is rare on the small disc and common on the large one. So do the files of a disc's set,
// the files where no book matches the whole query among them ("бриг" is in two books alone).
TEST(SearchTogether, RanksTheBooksOfTwoIndexesAsOneIndexOfBoth) {
  static const char* const kWords[] = {"маяк", "шхуна", "море", "берег", "парус", "якорь"};
  // A fixed seed and plain remainders give the same library on every run. The books must be made
  // in the same order too, since each one moves the generator on.
  std::mt19937 random(3);
  // Makes a book of 5 to 24 words from the list, with a full stop after every seventh. "бриг" goes
  // into records 9 and 31, both on the large disc, so the small one has no book with it.
  const auto bookOf = [&](std::int32_t record, bool small) {
    std::string text = record == 9 || record == 31 ? "бриг " : "";
    const std::size_t words = 5 + random() % 20;
    for (std::size_t i = 0; i < words; ++i) {
      // The small disc is about lighthouses; the large one speaks of all alike.
      const std::size_t word = small && random() % 2 == 0 ? 0 : random() % 6;
      text += std::string(kWords[word]) + (i % 7 == 6 ? ". " : " ");
    }
    return Book(record, text);
  };
  std::vector<FixtureBook> small;
  std::vector<FixtureBook> large;
  for (std::int32_t record = 0; record < 40; ++record) {
    (record < 6 ? small : large).push_back(bookOf(record, record < 6));
  }
  TempDir dir;
  SearchIndex first(dir.file("first.sqlite"));
  SearchIndex second(dir.file("second.sqlite"));
  SearchIndex both(dir.file("both.sqlite"));
  // The same books once more, spread over two files and five, to show that the division into files
  // does not change a score.
  IndexSet firstSet(dir.path() / "first.index", InFiles(2));
  IndexSet secondSet(dir.path() / "second.index", InFiles(5));
  ASSERT_TRUE(IndexAll(first, small));
  ASSERT_TRUE(IndexAll(second, large));
  ASSERT_TRUE(IndexAll(firstSet, small));
  ASSERT_TRUE(IndexAll(secondSet, large));
  std::vector<FixtureBook> all = small;
  all.insert(all.end(), large.begin(), large.end());
  ASSERT_TRUE(IndexAll(both, all));

  // Counts the hits whose score in their own index is not the joint one. If it stayed at zero, the
  // comparisons below would pass without any joint scoring.
  int rawDiffers = 0;
  for (const char* query : {"маяк", "маяк шхуна", "\"море маяк\"", "парус OR якорь", "NEAR(берег якорь, 2)",
                            "бриг маяк", "бриг OR маяк", "(бриг AND шхуна) OR \"якорь маяк\"", "маяк NOT бриг"}) {
    SCOPED_TRACE(query);
    const std::string ansi = Utf8ToAnsi(query);
    // The scores of the one index that holds every book are the measure for both ways of searching
    // together.
    std::map<std::int32_t, double> expected;
    for (const SearchHit& hit : both.search(ansi, false).hits) {
      expected[hit.record] = hit.score;
    }
    std::vector<FoundBook> found;
    ASSERT_TRUE(SearchFilesTogether({&first, &second}, ansi, false, found).valid);
    std::vector<FoundBook> inSets;
    ASSERT_TRUE(SearchTogether({&firstSet, &secondSet}, ansi, false, inSets).valid);
    for (const std::vector<FoundBook>* books : {&found, &inSets}) {
      // Equal counts, with each record found among the expected ones, leave no room for a book
      // missing or too many.
      ASSERT_EQ(books->size(), expected.size());
      for (std::size_t i = 0; i < books->size(); ++i) {
        const FoundBook& book = (*books)[i];
        ASSERT_EQ(expected.count(book.hit.record), 1U);
        // The tolerance allows for sums taken in another order and for nothing more.
        EXPECT_NEAR(book.hit.score, expected[book.hit.record], 1e-9) << book.hit.record;
        // The index is a place in the list given to the search. For sets it names the set and not
        // the file within it.
        EXPECT_EQ(book.index, book.hit.record < 6 ? 0U : 1U);
        // Scores follow SQLite's bm25, where the lower number is the better match, so they must
        // not fall from one book to the next.
        EXPECT_TRUE(i == 0 || (*books)[i - 1].hit.score <= book.hit.score);
      }
    }
    // Each index's own bm25 puts them in another order.
    std::vector<SearchHit> raw = first.search(ansi, false).hits;
    const std::vector<SearchHit> other = second.search(ansi, false).hits;
    raw.insert(raw.end(), other.begin(), other.end());
    for (const SearchHit& hit : raw) {
      rawDiffers += std::abs(hit.score - expected[hit.record]) > 1e-6 ? 1 : 0;
    }
  }
  EXPECT_GT(rawDiffers, 0) << "the library does not tell the two rankings apart";
}

// The second pass of a file where no book matched: each phrase in its place, ORed.
TEST(SearchTogether, EveryPhraseOfAnExpressionKeepsItsPhrasesInOrder) {
  // Every operator gives way to OR and NEAR loses its distance, but what belongs to one phrase
  // stays whole: quotes with doubled quotes inside, a prefix star, a leading ^ and words joined by
  // +. The phrase after NOT is kept as well.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"маяк шхуна", "маяк OR шхуна"},
      {"маяк AND \"море берег\"", "маяк OR \"море берег\""},
      {"NEAR(берег якорь, 2) парус", "берег OR якорь OR парус"},
      {"(бриг AND шхуна) OR \"якорь \"\"x\"\" маяк\"", "бриг OR шхуна OR \"якорь \"\"x\"\" маяк\""},
      {"мая* NOT ^берег", "мая* OR ^берег"},
      {"море + берег шхуна", "море + берег OR шхуна"},
      {"\x1A" "маяк \x1A" "шхуна", "\x1A" "маяк OR \x1A" "шхуна"},
      // One phrase, or phrases ORed already: a file that matched none holds none of them.
      {"маяк", ""},
      {"\"море маяк\"", ""},
      {"парус OR якорь OR (берег)", ""},
  };
  for (const auto& [expression, every] : cases) {
    EXPECT_EQ(EveryPhraseOf(Utf8ToAnsi(expression)), Utf8ToAnsi(every)) << expression;
  }
}

TEST(SearchTogether, OneIndexRanksByItsOwnBm25AndABadQuerySaysSo) {
  TempDir dir;
  SearchIndex index(dir.file("disc.sqlite"));
  ASSERT_TRUE(IndexAll(index, Library()));
  std::vector<FoundBook> found;
  const std::string query = Utf8ToAnsi("море");
  // With one index there is nothing to combine, so order and scores must be those of its own
  // search.
  ASSERT_TRUE(SearchFilesTogether({&index}, query, false, found).valid);
  const std::vector<SearchHit> own = index.search(query, false).hits;
  ASSERT_EQ(found.size(), own.size());
  // Without this an empty result on both sides would pass the loop below unseen.
  ASSERT_FALSE(own.empty());
  for (std::size_t i = 0; i < own.size(); ++i) {
    EXPECT_EQ(found[i].hit.record, own[i].record);
    EXPECT_NEAR(found[i].hit.score, own[i].score, 1e-9);
  }
  // The list still holds the books of the search before; a query that fails must empty it, so that
  // old results are not taken for new.
  const QueryResult bad = SearchFilesTogether({&index, &index}, Utf8ToAnsi("\"море"), false, found);
  EXPECT_FALSE(bad.valid);
  EXPECT_TRUE(bad.invalidQuery);
  EXPECT_EQ(bad.error, kInvalidQueryMessage);
  EXPECT_THAT(found, IsEmpty());
}

}  // namespace
