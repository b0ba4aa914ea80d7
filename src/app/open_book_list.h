#pragma once

#include <vector>

class CBookViewFrame;
class BookRecord;

// One open book window: its frame (not owned; the window deletes itself) and its entry in the
// book table, which outlives every window.
struct OpenBookEntry {
  CBookViewFrame* frame = nullptr;
  const BookRecord* book = nullptr;
};

// The open book windows in the order they were opened.
using OpenBookList = std::vector<OpenBookEntry>;
