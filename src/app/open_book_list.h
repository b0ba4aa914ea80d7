#pragma once

#include <vector>

class CBookViewFrame;
struct BookRecord;

// One open book window: kind 1 (a book view, the only kind stored), its frame (not owned; the
// window deletes itself) and its entry in the book table, which outlives every window.
struct OpenBookEntry {
  static constexpr int kBookView = 1;

  int kind = kBookView;
  CBookViewFrame* frame = nullptr;
  const BookRecord* book = nullptr;
};

// The open book windows in the order they were opened.
using OpenBookList = std::vector<OpenBookEntry>;
