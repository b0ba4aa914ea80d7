#include "view/parallel_line_layout.h"

#include "ui_base/work_pool.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

// More pieces than threads, so that a thread slowed by the machine's other work holds up little.
constexpr int kPiecesPerThread = 4;
// How much a piece wraps between looks at the cancel flag.
constexpr std::size_t kCancelStride = 256 * 1024;

// What laying out costs on one thread, roughly, on the machines measured: a paragraph measured,
// and besides a character wrapped (or in a paragraph not measured); and the least work worth a
// thread of its own. Waking a thread, waiting for it on a busy machine and joining its lines cost
// the caller about a millisecond.
constexpr double kNsPerParagraph = 10;
constexpr double kNsPerWrappedChar = 0.6;
constexpr double kNsPerThread = 1'000'000;
constexpr std::size_t kSampledParagraphs = 1024;

}  // namespace

int LayoutThreadsWorthIt(const ParagraphWidths* known, std::size_t textSize, std::int64_t wrapWidth, int threads) {
  threads = std::max(1, threads);
  if (known == nullptr || known->count() == 0) {
    return threads;
  }
  const ParagraphWidths& widths = *known;
  const std::size_t count = widths.count();
  const std::size_t step = std::max<std::size_t>(1, count / kSampledParagraphs);
  std::size_t sampled = 0;
  std::size_t chars = 0;
  std::size_t wrappedChars = 0;
  for (std::size_t k = 0; k < count; k += step) {
    const ParagraphWidths::Paragraph& paragraph = widths[k];
    const std::size_t length = paragraph.end - paragraph.start;
    ++sampled;
    chars += length;
    if (paragraph.width > wrapWidth) {
      wrappedChars += length;
    }
  }
  const double scale = static_cast<double>(count) / static_cast<double>(sampled);
  const double unmeasured = std::max(0.0, static_cast<double>(textSize) - static_cast<double>(chars) * scale);
  const double nanoseconds = static_cast<double>(count) * kNsPerParagraph +
                             (static_cast<double>(wrappedChars) * scale + unmeasured) * kNsPerWrappedChar;
  return std::clamp(static_cast<int>(std::ceil(nanoseconds / kNsPerThread)), 1, threads);
}

namespace {

bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }

// Wraps [begin, end) into a layout of its own, in strides so that a cancel is seen soon.
bool LayOutPiece(LineLayout& piece, std::string_view text, const AdvanceTable& table, std::int64_t wrapWidth,
                 std::size_t begin, std::size_t end, const std::atomic<bool>* cancel, const LineFill* fill,
                 const ParagraphWidths* widths) {
  piece.reset(text, table, wrapWidth, begin, fill, widths);
  for (std::size_t at = begin; at < end;) {
    if (Cancelled(cancel)) {
      return false;
    }
    at = std::min(end, at + kCancelStride);
    piece.extend(at);
  }
  return true;
}

}  // namespace

int LayoutThreadCount() {
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return std::max(1, CPU_COUNT(&allowed));
  }
#endif
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

std::size_t NextParagraphStart(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\n') {
      return i + 1;
    }
    if (text[i] == '\r') {
      return i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
    }
  }
  return text.size();
}

std::size_t ParagraphStartBefore(std::string_view text, std::size_t position) {
  position = std::min(position, text.size());
  // A position on the LF of a CR LF belongs to the CR's paragraph.
  std::size_t i = position;
  if (i < text.size() && text[i] == '\n' && i > 0 && text[i - 1] == '\r') {
    --i;
  }
  while (i > 0 && text[i - 1] != '\n' && text[i - 1] != '\r') {
    --i;
  }
  return i;
}

bool LayOutInParallel(LineLayout& layout, std::string_view text, const AdvanceTable& table, std::int64_t wrapWidth,
                      int threads, const std::atomic<bool>* cancel, std::size_t minPiece, const LineFill* fill,
                      const ParagraphWidths* widths) {
  threads = std::max(1, threads);
  const std::size_t wanted =
      std::min<std::size_t>(static_cast<std::size_t>(threads) * kPiecesPerThread, text.size() / std::max<std::size_t>(1, minPiece));
  // The cuts: one after the first paragraph break past every share of the text.
  std::vector<std::size_t> cuts{0};
  for (std::size_t k = 1; k < wanted; ++k) {
    const std::size_t target = std::max(cuts.back(), text.size() / wanted * k);
    const std::size_t cut = NextParagraphStart(text, target);
    if (cut > cuts.back() && cut < text.size()) {
      cuts.push_back(cut);
    }
  }
  cuts.push_back(text.size());
  const std::size_t pieceCount = cuts.size() - 1;
  if (pieceCount == 1 || threads == 1) {
    return LayOutPiece(layout, text, table, wrapWidth, 0, text.size(), cancel, fill, widths);
  }

  // Shared with the helpers, which may come late: one that starts after every piece was taken
  // finds nothing to do and touches nothing else, so the caller waits for the pieces, not for it.
  struct Shared {
    std::vector<LineLayout> pieces;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::condition_variable allDone;
    std::size_t done = 0;
  };
  const auto shared = std::make_shared<Shared>();
  shared->pieces.resize(pieceCount);
  const auto work = [&cuts, text, &table, wrapWidth, cancel, fill, widths, pieceCount](Shared& state) {
    for (std::size_t k = state.next.fetch_add(1); k < pieceCount; k = state.next.fetch_add(1)) {
      // Wrapped in a layout of the thread's own: the wrap writes its state for every character,
      // and neighbouring pieces in one array would share cache lines between threads.
      LineLayout piece;
      if (!LayOutPiece(piece, text, table, wrapWidth, cuts[k], cuts[k + 1], cancel, fill, widths)) {
        state.failed.store(true);
      }
      state.pieces[k] = std::move(piece);
      const std::lock_guard<std::mutex> hold(state.lock);
      if (++state.done == pieceCount) {
        state.allDone.notify_all();
      }
    }
  };
  // Helpers from the pool, as many as are free now: the calling thread may be one of the pool's
  // own, and a helper that waited for a thread would wait for its caller. The pieces go to
  // whoever is there; the caller takes them too. What a helper refers to besides the shared
  // state is the caller's, and it is read only for a piece taken, before the caller goes on.
  const std::size_t helperCount = std::min<std::size_t>(static_cast<std::size_t>(threads), pieceCount) - 1;
  for (std::size_t i = 0; i < helperCount; ++i) {
    std::function<void(Shared&)> helperWork = work;
    if (!TryRunInWorkPool([shared, helperWork = std::move(helperWork)] { helperWork(*shared); })) {
      break;
    }
  }
  work(*shared);
  {
    std::unique_lock<std::mutex> hold(shared->lock);
    shared->allDone.wait(hold, [&shared, pieceCount] { return shared->done == pieceCount; });
  }
  std::vector<LineLayout>& pieces = shared->pieces;
  const std::atomic<bool>& failed = shared->failed;
  if (failed.load()) {
    return false;
  }
  std::size_t lines = 1;
  for (const LineLayout& piece : pieces) {
    lines += static_cast<std::size_t>(piece.lineCount()) - 1;
  }
  layout = std::move(pieces[0]);
  layout.reserveLines(lines);
  for (std::size_t k = 1; k < pieceCount; ++k) {
    layout.append(std::move(pieces[k]));
  }
  return true;
}
