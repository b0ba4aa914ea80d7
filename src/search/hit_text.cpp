#include "search/hit_text.h"

#include "search/word_folding.h"

#include <algorithm>

std::vector<TextRange> HitRanges(std::string_view text, const std::vector<HitPlace>& places) {
  // Only the words that begin or end a hit are kept, in the text's order: a book's words up to
  // its last hit would take megabytes, written and read again for a few dozen of them.
  std::vector<std::int64_t> wanted;
  wanted.reserve(places.size() * 2);
  for (const HitPlace& place : places) {
    if (place.position >= 0) {
      wanted.push_back(place.position);
      wanted.push_back(std::int64_t{place.position} + std::max(place.words, 1) - 1);
    }
  }
  if (wanted.empty()) {
    return {};
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  // The words counted as ForEachWord counts them, without a branch for each word's start: the
  // starts are summed, and only a wanted one is looked at.
  std::vector<WordSpan> spans(wanted.size());
  std::size_t found = 0;
  std::int64_t index = -1;
  bool inWord = false;
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    const bool word = IsIndexWordByte(static_cast<unsigned char>(text[i]));
    const bool starts = word & !inWord;
    index += starts;
    inWord = word;
    if (starts & (index == wanted[found])) {
      std::size_t end = i + 1;
      while (end < size && IsIndexWordByte(static_cast<unsigned char>(text[end]))) {
        ++end;
      }
      spans[found] = WordSpan{i, end};
      if (++found == wanted.size()) {
        break;
      }
    }
  }
  // Places beyond the text's words find none.
  const auto span = [&](std::int64_t word) -> const WordSpan* {
    const auto end = wanted.begin() + static_cast<std::ptrdiff_t>(found);
    const auto at = std::lower_bound(wanted.begin(), end, word);
    return at != end && *at == word ? &spans[static_cast<std::size_t>(at - wanted.begin())] : nullptr;
  };
  std::vector<TextRange> ranges;
  ranges.reserve(places.size());
  for (const HitPlace& place : places) {
    if (place.position < 0) {
      continue;
    }
    const WordSpan* first = span(place.position);
    const WordSpan* last = span(std::int64_t{place.position} + std::max(place.words, 1) - 1);
    if (first != nullptr && last != nullptr) {
      ranges.push_back(TextRange{first->begin, last->end});
    }
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const TextRange& a, const TextRange& b) { return a.begin < b.begin; });
  return ranges;
}

namespace {

bool EndsSentence(std::string_view text, std::size_t i) {
  const char c = text[i];
  const bool next = i + 1 >= text.size() || text[i + 1] == ' ' || text[i + 1] == '\r' ||
                    text[i + 1] == '\n' || text[i + 1] == '\t';
  if (c == '.' || c == '!' || c == '?' || c == '\x85') {  // 0x85: the ellipsis of 1251
    return next;
  }
  // A paragraph ends a sentence too: a line break before an empty line.
  return c == '\n' && i + 2 < text.size() &&
         (text[i + 1] == '\n' || (text[i + 1] == '\r' && text[i + 2] == '\n'));
}

std::size_t SentenceBegin(std::string_view text, std::size_t at) {
  std::size_t i = at;
  while (i > 0 && !EndsSentence(text, i - 1)) {
    --i;
  }
  return i;
}

std::size_t SentenceEnd(std::string_view text, std::size_t at) {
  std::size_t i = at;
  while (i < text.size() && !EndsSentence(text, i)) {
    ++i;
  }
  return std::min(i + 1, text.size());
}

bool IsSpace(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

}  // namespace

Snippet BestSentence(std::string_view text, const std::vector<TextRange>& hits, std::size_t maxLength) {
  Snippet best;
  std::size_t bestCount = 0;
  std::size_t i = 0;
  while (i < hits.size()) {
    const std::size_t begin = SentenceBegin(text, hits[i].begin);
    const std::size_t end = SentenceEnd(text, hits[i].begin);
    std::size_t j = i;
    while (j < hits.size() && hits[j].begin < end) {
      ++j;
    }
    if (j - i > bestCount) {
      bestCount = j - i;
      best.shown = TextRange{begin, std::max(end, hits[j - 1].end)};
      best.marks.assign(hits.begin() + static_cast<std::ptrdiff_t>(i),
                        hits.begin() + static_cast<std::ptrdiff_t>(j));
    }
    i = j;
  }
  if (bestCount == 0) {
    return best;
  }
  TextRange& shown = best.shown;
  while (shown.begin < shown.end && IsSpace(text[shown.begin])) {
    ++shown.begin;
  }
  while (shown.end > shown.begin && IsSpace(text[shown.end - 1])) {
    --shown.end;
  }
  if (shown.end - shown.begin > maxLength) {
    // Keep the first hit in view, with a little of what leads to it.
    const std::size_t first = best.marks.front().begin;
    const std::size_t from = std::max(shown.begin, first > maxLength / 4 ? first - maxLength / 4 : 0);
    shown.begin = from;
    shown.end = std::max(std::min(shown.end, from + maxLength), best.marks.front().end);
    best.marks.erase(std::remove_if(best.marks.begin(), best.marks.end(),
                                    [&](const TextRange& r) { return r.end > shown.end || r.begin < shown.begin; }),
                     best.marks.end());
  }
  return best;
}
