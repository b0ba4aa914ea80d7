#include "search/hit_text.h"

#include "search/word_folding.h"

#include <algorithm>

std::vector<TextRange> HitRanges(std::string_view text, const std::vector<HitPlace>& places) {
  std::vector<WordSpan> words;
  std::int64_t last = -1;
  for (const HitPlace& place : places) {
    last = std::max<std::int64_t>(last, std::int64_t{place.position} + std::max(place.words, 1) - 1);
  }
  if (last < 0) {
    return {};
  }
  // The words after the last hit's are not needed.
  words.reserve(std::min(static_cast<std::size_t>(last) + 1, text.size() / 2 + 1));
  ForEachWord(text, [&](WordSpan word) {
    words.push_back(word);
    return static_cast<std::int64_t>(words.size()) <= last;
  });
  std::vector<TextRange> ranges;
  for (const HitPlace& place : places) {
    const std::int64_t first = place.position;
    const std::int64_t end = first + std::max(place.words, 1) - 1;
    if (first < 0 || end >= static_cast<std::int64_t>(words.size())) {
      continue;
    }
    ranges.push_back(TextRange{words[static_cast<std::size_t>(first)].begin,
                               words[static_cast<std::size_t>(end)].end});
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
