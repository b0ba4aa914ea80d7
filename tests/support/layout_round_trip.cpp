/*
 * Checks a text layout against its own text, and compares two layouts field by field. The check
 * walks the blocks and their spans in order with two cursors: covered, the file offset up to which
 * everything is accounted for, and shownAt, the place in the current block's shown text. It stops
 * at the first fault and names the index or offset where it lies.
 */
#include "support/layout_round_trip.h"

#include <algorithm>
#include <string_view>

namespace {

bool LeftOut(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string At(const char* what, std::size_t where) { return std::string(what) + " at " + std::to_string(where); }

}  // namespace

std::string LayoutRoundTripFault(const TextLayout& layout) {
  const std::string_view text = layout.text();
  const auto& spans = layout.spans();
  const auto& blocks = layout.blocks();
  std::size_t covered = 0;  // the file up to here is shown or rightly left out
  std::size_t nextSpan = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const TextBlock& block = blocks[b];
    // Blocks must tile the span array without gaps: with span counts 2 and 3, they start at spans
    // 0 and 2 and the array holds 5.
    if (block.firstSpan != nextSpan || block.spanCount == 0) {
      return At("a block that does not follow the one before, or holds no span:", b);
    }
    nextSpan += block.spanCount;
    // Tested before any span of the block is read, so that the indexing below stays inside the
    // array.
    if (nextSpan > spans.size()) {
      return At("a block past the spans:", b);
    }
    const std::string shown = layout.shownText(b);
    if (shown.size() != block.shownLength) {
      return At("a block whose shown length is not its text's:", b);
    }
    std::size_t shownAt = 0;
    for (std::size_t s = block.firstSpan; s < block.firstSpan + block.spanCount; ++s) {
      const TextSpan& span = spans[s];
      // An empty span passes here, but none may reach back before covered, or a character would be
      // shown twice.
      if (span.begin < covered || span.end < span.begin || span.end > text.size()) {
        return At("a span out of order or out of the text:", s);
      }
      const bool sameBlock = s > block.firstSpan;
      const SpanJoin before = s > 0 ? spans[s - 1].join : SpanJoin::LineBreak;
      bool lineEnd = false;
      // Only blanks and line ends may lie between spans. Whether a line end was among them decides
      // if the join below is allowed.
      for (std::size_t p = covered; p < span.begin; ++p) {
        if (!LeftOut(text[p])) {
          return At("a character that is not shown:", p);
        }
        lineEnd = lineEnd || text[p] == '\n' || text[p] == '\r';
      }
      if (sameBlock && before != SpanJoin::LineBreak && !lineEnd) {
        return At("a join that is not at a line end:", s);
      }
      if (span.shown != shownAt || shown.compare(shownAt, span.end - span.begin,
                                                 text.substr(span.begin, span.end - span.begin)) != 0) {
        return At("a span shown at the wrong place or as other text:", s);
      }
      for (std::size_t p = span.begin; p < span.end; ++p) {
        const ShownPosition where = layout.locate(p);
        // In a span with begin 40 that is shown at 12, the character at 43 must map to offset 15
        // of this block, and that place back to 43.
        if (where.block != b || where.offset != shownAt + (p - span.begin) || layout.fileOffset(where) != p) {
          return At("a character that does not map to its place and back:", p);
        }
      }
      shownAt += span.end - span.begin;
      covered = span.end;
      const bool last = s + 1 == block.firstSpan + block.spanCount;
      switch (span.join) {
        case SpanJoin::DropHyphen:
          // The hyphen lies just past the span. Covered has to step over it, or the next gap would
          // report it as a character that is not shown.
          if (last || span.end >= text.size() || text[span.end] != '-') {
            return At("a dropped hyphen that is not there:", s);
          }
          covered = span.end + 1;
          break;
        case SpanJoin::Direct:
          // Here the hyphen is the span's own last character and stays visible; the next span
          // follows it directly, so shownAt gets nothing extra.
          if (last || span.end == span.begin || text[span.end - 1] != '-') {
            return At("a kept hyphen that is not there:", s);
          }
          break;
        case SpanJoin::Space:
          // A span shown at 12 with 5 characters ends at 17, so the next must be shown at 18.
          // After a block's last span this has no effect, as shownAt starts again at 0.
          shownAt += 1;
          break;
        case SpanJoin::LineBreak:
          // Each break takes one place in the shown text: after a span ending at 20, two breaks
          // put the next at 22.
          shownAt += last ? 0 : span.lineBreaks;
          break;
      }
    }
  }
  // Spans that no block claims were not checked by the loop above.
  if (nextSpan != spans.size()) {
    return "spans outside every block";
  }
  for (std::size_t p = covered; p < text.size(); ++p) {
    if (!LeftOut(text[p])) {
      return At("a character after the last span that is not shown:", p);
    }
  }
  return {};
}

bool SameLayout(const TextLayout& a, const TextLayout& b) {
  const auto sameSpan = [](const TextSpan& x, const TextSpan& y) {
    return x.begin == y.begin && x.end == y.end && x.shown == y.shown && x.join == y.join && x.lineBreaks == y.lineBreaks;
  };
  const auto sameBlock = [](const TextBlock& x, const TextBlock& y) {
    return x.kind == y.kind && x.blankLinesBefore == y.blankLinesBefore && x.firstSpan == y.firstSpan &&
           x.spanCount == y.spanCount && x.shownLength == y.shownLength;
  };
  const auto sameHeading = [](const HeadingCandidate& x, const HeadingCandidate& y) {
    return x.begin == y.begin && x.end == y.end && x.block == y.block && x.reason == y.reason;
  };
  // With both end iterators given, std::equal also compares the lengths, so a layout that merely
  // begins like the other is not the same.
  return a.marking() == b.marking() && a.wrapWidth() == b.wrapWidth() &&
         std::equal(a.spans().begin(), a.spans().end(), b.spans().begin(), b.spans().end(), sameSpan) &&
         std::equal(a.blocks().begin(), a.blocks().end(), b.blocks().begin(), b.blocks().end(), sameBlock) &&
         std::equal(a.headings().begin(), a.headings().end(), b.headings().begin(), b.headings().end(), sameHeading);
}
