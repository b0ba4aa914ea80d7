#pragma once

#include "platform/codepage.h"
#include "search/index_set.h"
#include "search/search_index.h"

#include <cstdint>
#include <string>
#include <vector>

// Books of a small library, their texts written in UTF-8 here and held in 1251 as the program
// holds them.
struct FixtureBook {
  IndexedBook book;
  std::string text;  // 1251
};

inline FixtureBook Book(std::int32_t record, const std::string& utf8Text, std::int64_t size = 0) {
  FixtureBook fixture;
  fixture.book.record = record;
  fixture.book.archive = "BOOKS\\B" + std::to_string(record) + ".RAR";
  fixture.book.size = size != 0 ? size : static_cast<std::int64_t>(utf8Text.size());
  fixture.book.time = 1000 + record;
  fixture.text = Utf8ToAnsi(utf8Text);
  return fixture;
}

inline std::vector<IndexedBook> BooksOf(const std::vector<FixtureBook>& books) {
  std::vector<IndexedBook> list;
  for (const FixtureBook& fixture : books) {
    list.push_back(fixture.book);
  }
  return list;
}

// Indexes the books in one transaction; false when a write failed.
inline bool IndexAll(SearchIndex& index, const std::vector<FixtureBook>& books) {
  if (index.begin() != WriteStatus::Ok) {
    return false;
  }
  for (const FixtureBook& fixture : books) {
    if (index.add(fixture.book, fixture.text) != WriteStatus::Ok) {
      return false;
    }
  }
  return index.commit() == WriteStatus::Ok;
}

// Each book into its file of the set, one transaction a file; false when a write failed.
inline bool IndexAll(IndexSet& set, const std::vector<FixtureBook>& books) {
  std::vector<std::vector<FixtureBook>> parts(set.shardCount());
  for (const FixtureBook& fixture : books) {
    parts[set.shardOf(fixture.book.record)].push_back(fixture);
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!IndexAll(set.shard(i), parts[i])) {
      return false;
    }
  }
  return true;
}

// A set of a given number of files.
inline IndexSet::Options InFiles(unsigned shards) {
  IndexSet::Options options;
  options.shards = shards;
  return options;
}

// The records found, best first (of a SearchIndex or an IndexSet).
template <typename Index>
std::vector<std::int32_t> Found(const Index& index, const std::string& utf8Query, bool exactForm = false) {
  std::vector<std::int32_t> records;
  for (const SearchHit& hit : index.search(Utf8ToAnsi(utf8Query), exactForm).hits) {
    records.push_back(hit.record);
  }
  return records;
}
