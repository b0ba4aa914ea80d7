// The index holds stems; the forms of the words come from each book's record of endings.
#include "search/form_record.h"
#include "search/hit_text.h"
#include "search/index_set.h"
#include "search/search_index.h"
#include "search/word_folding.h"
#include "search_fixture.h"
#include "support/temp_dir.h"

#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

using Hits = std::map<std::int32_t, int>;

// Counts of hits by record. The map drops the order of the results, so the cases compare sets of
// books and not their ranking.
Hits HitsOf(const SearchIndex& index, const char* utf8Query, bool exact) {
  const QueryResult result = index.search(Utf8ToAnsi(utf8Query), exact);
  EXPECT_TRUE(result.valid) << utf8Query << ": " << result.error;
  Hits hits;
  for (const SearchHit& hit : result.hits) {
    hits[hit.record] = hit.hits;
  }
  return hits;
}

std::string Folded(std::string_view ansi) {
  std::string out;
  AppendFoldedUtf8(ansi, out);
  return out;
}

// Checks prefix queries against counts worked out from the four texts, then checks that the places
// reported for a hit really cover words with that prefix.
TEST(WordForms, APrefixFindsTheWordsThatBeginWithItWhateverTheirStem) {
  TempDir dir;
  SearchIndex index(dir.file("prefix.sqlite"));
  const std::vector<FixtureBook> books = {
      Book(40, "Красные розы цвели. Красный закат."),
      Book(41, "Красная площадь. Краснеть не стоит."),
      Book(42, "Красивые красные цветы."),
      Book(43, "Скатерть красна."),
  };
  ASSERT_TRUE(IndexAll(index, books));
  struct Case {
    const char* query;
    // An empty prefix skips the check of places: a phrase or NEAR also hits words that do not
    // begin with the prefix, and a query without hits has no places.
    const char* prefix;  // every hit's word begins with it
    Hits hits;
  };
  // The stem of красные, красный, красная is красн: a prefix longer than it comes from the endings.
  const std::vector<Case> cases = {
      {"красны*", "красны", {{40, 2}, {42, 1}}},
      {"красна*", "красна", {{41, 1}, {43, 1}}},
      {"красне*", "красне", {{41, 1}}},
      {"красн*", "красн", {{40, 2}, {41, 2}, {42, 1}, {43, 1}}},
      {"крас*", "крас", {{40, 2}, {41, 2}, {42, 2}, {43, 1}}},
      {"красные*", "красные", {{40, 1}, {42, 1}}},
      {"красныйй*", "", {}},
      {"\"красные роз\"*", "", {{40, 1}}},
      {"\"красные розо\"*", "", {}},
      {"NEAR(красны* закат, 2)", "", {{40, 2}}},
      {"NEAR(красна* закат, 2)", "", {}},
  };
  const std::map<std::int32_t, const FixtureBook*> texts = {
      {40, &books[0]}, {41, &books[1]}, {42, &books[2]}, {43, &books[3]}};
  for (const Case& c : cases) {
    // A prefix is matched against the written form in both modes, so exact must not change the
    // answer.
    for (const bool exact : {false, true}) {
      EXPECT_EQ(HitsOf(index, c.query, exact), c.hits) << c.query << (exact ? " exact" : "");
    }
    if (*c.prefix == '\0') {
      continue;
    }
    for (const auto& [record, count] : c.hits) {
      const std::string& text = texts.at(record)->text;
      // The places of the hits in the book become byte ranges of its text, one for each counted
      // hit.
      const auto ranges = HitRanges(text, index.hitPlaces(Utf8ToAnsi(c.query), false, record));
      EXPECT_EQ(ranges.size(), static_cast<std::size_t>(count)) << c.query << " in " << record;
      for (const TextRange& range : ranges) {
        // rfind with position 0 can match only at the start, so the result is 0 exactly when the
        // folded word begins with the prefix.
        EXPECT_EQ(Folded(std::string_view(text).substr(range.begin, range.end - range.begin)).rfind(c.prefix, 0), 0U)
            << c.query << " in " << record;
      }
    }
  }
}

// Checks that exact forms decide the answer inside each operator. The distances are tight on
// purpose: in book 50 five words lie between старый and дома, so NEAR with 5 finds both words and
// NEAR with 4 leaves only book 52, where one word lies between.
TEST(WordForms, ExactFormsHoldInPhrasesNearAndNot) {
  TempDir dir;
  SearchIndex index(dir.file("forms.sqlite"));
  const std::vector<FixtureBook> books = {
      Book(50, "Старый дом стоял у реки. Старые дома стояли у моря."),
      Book(51, "Старая дама жила в старом доме."),
      Book(52, "Дом старый, а дома новые."),
  };
  ASSERT_TRUE(IndexAll(index, books));
  struct Case {
    const char* query;
    Hits hits;
  };
  // Each answer differs from the stems' answer: the forms decide it.
  const std::vector<Case> cases = {
      {"\"старый дом\"", {{50, 1}}},
      {"\"старые дома\"", {{50, 1}}},
      {"\"старом доме\"", {{51, 1}}},
      {"\"старая доме\"", {}},
      {"NEAR(старый дома, 5)", {{50, 2}, {52, 2}}},
      {"NEAR(старый дома, 4)", {{52, 2}}},
      {"NEAR(старые дом, 2)", {}},
      {"дома NOT старые", {{52, 1}}},
      {"дом NOT \"старые дома\"", {{52, 1}}},
      {"старая OR старом", {{51, 2}}},
      {"дом AND старые", {{50, 2}}},
      {"\"старый дом\" OR \"старая дама\"", {{50, 1}, {51, 1}}},
  };
  for (const Case& c : cases) {
    const Hits exact = HitsOf(index, c.query, true);
    EXPECT_EQ(exact, c.hits) << c.query;
    // Guards the case itself: if the stems gave the same answer, the exact comparison above would
    // prove nothing.
    EXPECT_NE(HitsOf(index, c.query, false), c.hits) << c.query << " tells no form from another";
    for (const auto& [record, count] : c.hits) {
      EXPECT_EQ(index.hitPlaces(Utf8ToAnsi(c.query), true, record).size(), static_cast<std::size_t>(count))
          << c.query << " in " << record;
    }
  }
}

// Replaces the record of a book's endings in the file with other bytes.
bool SetRecord(const std::string& path, std::int32_t record, const std::string& bytes) {
  // Both pointers start as null because finalize and close run on every path, and SQLite takes a
  // null in either as nothing to do.
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  bool done = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "UPDATE forms SET record = ?1 WHERE docid = (SELECT docid FROM books WHERE record = ?2)",
                                 -1, &statement, nullptr) == SQLITE_OK;
  if (done) {
    // An empty string still has a non-null data pointer, so it is stored as a blob of no bytes and
    // not as NULL.
    sqlite3_bind_blob(statement, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 2, record);
    // An UPDATE that matches no row also ends with SQLITE_DONE; the count of changes tells that
    // the book was really there.
    done = sqlite3_step(statement) == SQLITE_DONE && sqlite3_changes(db) == 1;
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return done;
}

// Reads the stored bytes of a book's endings. An empty string also stands for a failed open or a
// missing row, so the caller has to check for it.
std::string RecordOf(const std::string& path, std::int32_t record) {
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  std::string bytes;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT record FROM forms WHERE docid = (SELECT docid FROM books WHERE record = ?1)", -1,
                         &statement, nullptr) == SQLITE_OK) {
    sqlite3_bind_int(statement, 1, record);
    if (sqlite3_step(statement) == SQLITE_ROW) {
      // The blob belongs to the statement and is gone after finalize, so it is copied here.
      bytes.assign(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                   static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return bytes;
}

// Puts various wrong bytes in place of book 61's record and checks that only answers that need its
// endings lose the book. Book 60 keeps its record and must be found each time.
TEST(WordForms, ADamagedRecordLosesOnlyItsBooksExactHits) {
  TempDir dir;
  const std::string path = dir.file("damaged.sqlite");
  std::string good;
  std::string other;
  {
    // The inner block closes the index before the helpers open the same file through connections
    // of their own.
    SearchIndex index(path);
    ASSERT_TRUE(IndexAll(index, {Book(60, "Синее море."), Book(61, "Синее небо, синее море, синее-синее.")}));
  }
  good = RecordOf(path, 61);
  other = RecordOf(path, 60);
  ASSERT_FALSE(good.empty());
  std::string flipped = good;
  // XOR with a value other than zero is sure to change the byte, while the length of the record
  // stays as it was.
  flipped.back() = static_cast<char>(flipped.back() ^ 0x5A);
  const std::vector<std::pair<const char*, std::string>> damages = {
      {"empty", std::string()},
      {"its first half", good.substr(0, good.size() / 2)},
      {"its header alone", good.substr(0, 2)},
      {"another book's", other},
      {"more words than the book", std::string("\x01\xFF\xFF\xFF\x0F\x05", 6)},
      {"not ours", std::string(64, '\xA5')},
  };
  for (const auto& [name, bytes] : damages) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(SetRecord(path, 61, bytes));
    SearchIndex index(path);
    // A bad record is no reason to reject the file or build it anew: the index opens as usual and
    // the loss shows only in the queries.
    EXPECT_EQ(index.opening(), SearchIndex::Opening::Opened);
    EXPECT_THAT(Found(index, "синее", true), ElementsAre(60));
    EXPECT_THAT(Found(index, "\"синее море\"", true), ElementsAre(60));
    EXPECT_THAT(Found(index, "сине*", false), ElementsAre(60)) << "the record tells what follows the stem";
    EXPECT_THAT(index.hitPlaces(Utf8ToAnsi("синее"), true, 61), IsEmpty());
    // Stems need no record.
    EXPECT_THAT(Found(index, "синий"), UnorderedElementsAre(60, 61));
    // син* is answered from the stems alone, while сине* reaches past the stem and needs the
    // endings. That is why the same damage hides book 61 from one and not from the other.
    EXPECT_THAT(Found(index, "син*"), UnorderedElementsAre(60, 61));
  }
  // Flipped bits in the packed endings may unpack or not; the query answers either way.
  ASSERT_TRUE(SetRecord(path, 61, flipped));
  SearchIndex index(path);
  const QueryResult result = index.search(Utf8ToAnsi("синее"), true);
  EXPECT_TRUE(result.valid);
  ASSERT_FALSE(result.hits.empty());
  // The index stays open while another connection restores the record, so the next search has to
  // work from the restored bytes and not from what it met before.
  ASSERT_TRUE(SetRecord(path, 61, good));
  EXPECT_THAT(Found(index, "синее", true), UnorderedElementsAre(60, 61));
}

// An older layout is an expected state and not damage: the set opens usable and empty, gives no
// message, and asks for both books again.
TEST(WordForms, ASetOfTheEarlierLayoutIsMadeAgainWithoutAMessage) {
  TempDir dir;
  const std::vector<FixtureBook> books = {Book(1, "Старое море"), Book(2, "Старые моря")};
  {
    IndexSet set(dir.path() / "disc", InFiles(2));
    ASSERT_TRUE(IndexAll(set, books));
  }
  for (std::size_t i = 0; i < 2; ++i) {
    // As the earlier layout left its files: no endings, another version.
    sqlite3* db = nullptr;
    const std::string file = IndexSet::ShardPath(dir.path() / "disc", i).string();
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Both files are changed, after the set that wrote them is closed, so no shard still has the
    // present layout when the set opens again.
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE forms; DROP TABLE endings; PRAGMA user_version=1", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  IndexSet set(dir.path() / "disc", InFiles(2));
  EXPECT_TRUE(set.usable());
  EXPECT_THAT(set.message(), IsEmpty());
  EXPECT_FALSE(set.rebuiltDamaged());
  EXPECT_EQ(set.indexedCount(), 0U);
  EXPECT_EQ(set.booksToIndex(BooksOf(books)).size(), 2U);
  ASSERT_TRUE(IndexAll(set, books));
  // An exact query needs the endings, so finding only book 2 shows that they were written again
  // along with the stems.
  EXPECT_THAT(Found(set, "старые", true), ElementsAre(2));
}

// Runs a query that gives one number. A failure gives -1, which no count can be, so a query that
// did not run cannot pass for an expected 0.
long long NumberOf(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  long long count = -1;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
    count = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return count;
}

// FTS5's segments of the file, one for each transaction until it merges them.
long long SegmentsOf(const std::string& path) { return NumberOf(path, "SELECT count(DISTINCT segid) FROM text_idx"); }

// Builds an index in several transactions, notes the answers, and compares them after the merge.
// Two stopped merges come first and must leave the segments as they were.
TEST(SearchIndexMerge, MergingKeepsEveryAnswerAndAStopWritesNothing) {
  TempDir dir;
  const std::string path = dir.file("merge.sqlite");
  SearchIndex index(path);
  // Words enough that each transaction's segment takes pages of its own, which the merge frees.
  const auto many = [](int from) {
    std::string words;
    for (int i = from; i < from + 3000; ++i) {
      words += "слово" + std::to_string(i) + " ";
    }
    return words;
  };
  ASSERT_TRUE(IndexAll(index, {Book(1, "Старый дом у реки."), Book(2, "Старые дома."), Book(10, many(0))}));
  ASSERT_TRUE(IndexAll(index, {Book(3, "Дом старый."), Book(11, many(3000))}));
  // Book 1 changes its text, which leaves outdated entries in an older segment. реки stood only in
  // its first text, so the query for it shows whether the merge brings removed words back.
  ASSERT_TRUE(IndexAll(index, {Book(1, "Новый дом у моря."), Book(12, many(6000))}));  // 1 indexed again
  const long long segments = SegmentsOf(path);
  // With a single segment there would be nothing to merge and the checks below would pass without
  // testing anything.
  ASSERT_GE(segments, 2);
  const std::vector<std::pair<const char*, bool>> queries = {
      {"дом", false}, {"дома", true}, {"\"старый дом\"", false}, {"стар*", false}, {"морю", false}, {"реки", true}};
  std::vector<QueryResult> before;
  for (const auto& [query, exact] : queries) {
    before.push_back(index.search(Utf8ToAnsi(query), exact));
  }
  EXPECT_EQ(index.optimize([] { return true; }), WriteStatus::Ok);
  EXPECT_EQ(SegmentsOf(path), segments) << "stopped at once";
  int asked = 0;
  // The first question is answered with false and the second with true, so the merge is stopped
  // after it was let go on once. A stop counts as Ok and not as an error.
  EXPECT_EQ(index.optimize([&asked] { return ++asked > 1; }), WriteStatus::Ok);
  EXPECT_GT(asked, 1);
  EXPECT_EQ(SegmentsOf(path), segments) << "stopped on the way";
  EXPECT_EQ(index.optimize([] { return false; }), WriteStatus::Ok);
  EXPECT_EQ(SegmentsOf(path), 1);
  EXPECT_EQ(NumberOf(path, "PRAGMA freelist_count"), 0) << "the pages the merge freed stay in the file";
  for (std::size_t i = 0; i < queries.size(); ++i) {
    const QueryResult after = index.search(Utf8ToAnsi(queries[i].first), queries[i].second);
    // The loop below uses the size of the new list to index the old one, so a difference has to
    // end the test here.
    ASSERT_EQ(after.hits.size(), before[i].hits.size()) << queries[i].first;
    for (std::size_t h = 0; h < after.hits.size(); ++h) {
      EXPECT_EQ(after.hits[h].record, before[i].hits[h].record) << queries[i].first;
      EXPECT_EQ(after.hits[h].hits, before[i].hits[h].hits) << queries[i].first;
      EXPECT_DOUBLE_EQ(after.hits[h].score, before[i].hits[h].score) << queries[i].first;
    }
  }
  EXPECT_THAT(Found(index, "дома", true), ElementsAre(2));
  // A later transaction adds a segment of its own, so the merge has to work on an index that was
  // merged before.
  ASSERT_TRUE(IndexAll(index, {Book(4, "Дом.")}));
  EXPECT_EQ(index.optimize([] { return false; }), WriteStatus::Ok);
  EXPECT_EQ(SegmentsOf(path), 1);
  EXPECT_THAT(Found(index, "дом"), UnorderedElementsAre(1, 2, 3, 4));
}

TEST(FormRecord, EveryWordKeepsItsEndingAndADamagedRecordDoesNotOpen) {
  EndingDictionary endings;
  bool added = false;
  // Ids are given in order from 0, so e7 gets 7 and e299 gets 299. Three hundred endings are
  // enough to pass the 256 values of one byte.
  for (int i = 0; i < 300; ++i) {
    endings.add("e" + std::to_string(i), &added);
    ASSERT_TRUE(added);
  }
  // Adding a known ending gives its first id again and reports that nothing was added.
  EXPECT_EQ(endings.add("e7", &added), 7);
  EXPECT_FALSE(added);
  EXPECT_EQ(endings.find("e299"), 299);
  EXPECT_EQ(endings.find("none"), kNoEnding);
  // Ids of a byte and of more, the first and the last word's among them.
  std::vector<EndingId> ids;
  for (std::uint32_t i = 0; i < 9000; ++i) {
    // 7919 leaves 119 when divided by 300, and 119 shares no factor with 300, so the ids run
    // through all 300 values before they repeat: 0, 119, 238, 57 and so on. Narrow and wide ids
    // are thus mixed through the whole record.
    ids.push_back(static_cast<EndingId>((i * 7919U) % 300U));
  }
  ids.front() = 299;
  ids.back() = 256;
  FormRecordWriter writer;
  const std::string record = writer.encode(ids);
  FormRecordReader reader;
  ASSERT_TRUE(reader.open(record.data(), record.size()));
  ASSERT_EQ(reader.words(), ids.size());
  for (std::uint32_t i = 0; i < ids.size(); ++i) {
    EndingId id = 0;
    ASSERT_TRUE(reader.at(i, &id));
    ASSERT_EQ(id, ids[i]) << i;
  }
  EndingId id = 0;
  // Words count from 0, so 9000 is the first index past the end.
  EXPECT_FALSE(reader.at(9000, &id));
  // A book without words still has a record that opens and holds 0 words. That is not the same as
  // a record of no bytes, which the loop below expects to be refused.
  const std::string none = writer.encode({});
  ASSERT_TRUE(reader.open(none.data(), none.size()));
  EXPECT_EQ(reader.words(), 0U);
  EXPECT_FALSE(reader.at(0, &id));
  // The header tells the record's size: any cut of it, or bytes after it, do not open; each in a
  // buffer of its own size for the sanitizers to watch.
  for (std::size_t size = 0; size < record.size(); ++size) {
    const std::vector<char> cut(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(reader.open(cut.data(), cut.size())) << size;
    // After a failed open the reader must give no word at all, not even the first, whose bytes may
    // be present in the cut.
    EXPECT_FALSE(reader.at(0, &id)) << size;
  }
  const std::string longer = record + "x";
  EXPECT_FALSE(reader.open(longer.data(), longer.size()));
  // Words whose byte and list disagree have no known ending; the other words keep theirs. The
  // record of {299, 1, 300}: 3 bytes of header, the words' bytes FF 01 FF, the list of the wide ones.
  const std::string three = writer.encode({299, 1, 300});
  // Pins the layout, because the changes below write to fixed offsets: byte 3 belongs to word 0
  // and byte 4 to word 1. The two wide ids, 299 and 300, share the 6 bytes of the list.
  ASSERT_EQ(three.size(), 3U + 3U + 6U);
  std::string marked = three;
  marked[4] = '\xFF';  // word 1 marked wide, which the list does not give
  // The sizes still agree, so the record opens; the disagreement shows only when a word is asked
  // for.
  ASSERT_TRUE(reader.open(marked.data(), marked.size()));
  EXPECT_FALSE(reader.at(1, &id));
  ASSERT_TRUE(reader.at(2, &id));
  EXPECT_EQ(id, 300);
  std::string unmarked = three;
  unmarked[3] = 'a';  // word 0 no longer wide: the list is no list of these bytes
  // One wide byte is left against a list of two, so word 2 can no longer be matched to its entry.
  // Word 1 has its id in its own byte and does not need the list.
  ASSERT_TRUE(reader.open(unmarked.data(), unmarked.size()));
  EXPECT_FALSE(reader.at(2, &id)) << "a wide word of a list that does not hold";
  ASSERT_TRUE(reader.at(1, &id));
  EXPECT_EQ(id, 1);
  // The same reader now opens a record without wide ids; nothing of the damaged list before it may
  // carry over.
  const std::string small = writer.encode({1, 2, 3});
  ASSERT_TRUE(reader.open(small.data(), small.size()));
  ASSERT_TRUE(reader.at(2, &id));
  EXPECT_EQ(id, 3);
}

}  // namespace
