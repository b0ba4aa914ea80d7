/*
 * Turns typed text into folded words and keeps the items that hold all of them. FilterWords folds
 * through AnsiLowerYoTable, and ItemsHoldingAll gives the same table to its matchers, so words and
 * cells compare alike. FilterNarrows compares the words byte by byte and so needs both lists
 * already folded.
 */
#include "lists/quick_filter.h"

#include "lists/ansi_lower_case.h"
#include "lists/row_text_search.h"
#include "platform/codepage.h"

#include <QRegularExpression>

#include <algorithm>

std::vector<std::string> FilterWords(const QString& typed) {
  std::vector<std::string> words;
  const unsigned char* fold = AnsiLowerYoTable();
  for (const QString& word : typed.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    std::string ansi = QStringToAnsi(word);
    for (char& c : ansi) {
      c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
    }
    words.push_back(std::move(ansi));
  }
  return words;
}

bool FilterNarrows(std::span<const std::string> longer, std::span<const std::string> shorter) {
  // An empty shorter gives true. With longer {"war", "peace"} and shorter {"pea"} the answer is
  // true, as "peace" holds "pea"; swapped, it is false.
  return std::all_of(shorter.begin(), shorter.end(), [longer](const std::string& word) {
    return std::any_of(longer.begin(), longer.end(),
                       [&word](const std::string& other) { return other.find(word) != std::string::npos; });
  });
}

std::vector<std::int32_t> ItemsHoldingAll(const ListRowModel& rows, std::span<const std::int32_t> candidates,
                                          int columnCount, std::span<const std::string> words) {
  // The longest word first: it holds the most and so passes the fewest rows on to the others.
  std::vector<std::string> ordered(words.begin(), words.end());
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::vector<ItemMatcher> matchers;
  matchers.reserve(ordered.size());
  for (const std::string& word : ordered) {
    matchers.emplace_back(rows, columnCount, word, AnsiLowerYoTable());
  }
  std::vector<std::int32_t> kept;
  kept.reserve(candidates.size());
  for (const std::int32_t item : candidates) {
    // Stops at the first word an item lacks. With no words it is true at once, and all candidates
    // are kept.
    if (std::all_of(matchers.begin(), matchers.end(),
                    [item](const ItemMatcher& matcher) { return matcher.matches(item); })) {
      kept.push_back(item);
    }
  }
  return kept;
}
