#include "view/paragraph_widths.h"

#include "reading/in_parallel.h"
#include "ui_base/work_pool.h"
#include "view/line_layout.h"
#include "view/parallel_line_layout.h"

#include <algorithm>
#include <limits>
#include <utility>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// Below this a piece costs less to measure than a thread to start.
constexpr std::size_t kMinMeasuredPiece = 1024 * 1024;

// The measured paragraphs of [begin, end), which starts at a paragraph's start and ends at one.
void MeasurePiece(std::string_view text, const AdvanceTable& table, std::size_t begin, std::size_t end,
                  std::vector<ParagraphWidths::Paragraph>& paragraphs) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t start = begin; start < end;) {
    const unsigned char* stop = FindControl(bytes + start, bytes + text.size());
    const auto at = static_cast<std::size_t>(stop - bytes);
    if (at == text.size()) {
      return;  // the last paragraph, with no break after it
    }
    if ((*stop == '\n' || *stop == '\r') && at > start) {
      const auto width = static_cast<std::uint64_t>(table.widthOf(bytes + start, stop));
      paragraphs.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(at),
                            static_cast<std::uint32_t>(std::min<std::uint64_t>(width, std::numeric_limits<std::uint32_t>::max()))});
    }
    start = NextParagraphStart(text, at);
  }
}

// The calling thread runs only when nothing else wants its processor (near enough): for work
// done ahead, on a thread that ends with it.
void GiveWay() {
#if defined(__linux__)
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
#endif
}

}  // namespace

ParagraphWidths::ParagraphWidths(std::string_view text, const AdvanceTable& table, int threads, bool gently)
    : m_text(text), m_widths(table.widths()) {
  const std::size_t pieces =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(1, threads)), ParallelPieces(text.size(), kMinMeasuredPiece));
  std::vector<std::size_t> cuts{0};
  for (std::size_t k = 1; k < pieces; ++k) {
    const std::size_t cut = NextParagraphStart(text, std::max(cuts.back(), text.size() / pieces * k));
    if (cut > cuts.back() && cut < text.size()) {
      cuts.push_back(cut);
    }
  }
  cuts.push_back(text.size());
  std::vector<std::vector<Paragraph>> measured(cuts.size() - 1);
  if (gently) {
    // Every piece on a thread of its own, which gives way; the caller's thread (the pool's) only
    // waits, and keeps its priority.
    InParallel(measured.size() + 1, [&](std::size_t k) {
      if (k > 0) {
        GiveWay();
        MeasurePiece(text, table, cuts[k - 1], cuts[k], measured[k - 1]);
      }
    });
  } else {
    InParallel(measured.size(), [&](std::size_t k) { MeasurePiece(text, table, cuts[k], cuts[k + 1], measured[k]); });
  }
  std::size_t count = 0;
  for (const std::vector<Paragraph>& piece : measured) {
    count += piece.size();
  }
  m_paragraphs.reserve(count);
  for (const std::vector<Paragraph>& piece : measured) {
    m_paragraphs.insert(m_paragraphs.end(), piece.begin(), piece.end());
  }
}

bool ParagraphWidths::measures(std::string_view text, const AdvanceTable& table) const {
  return text.data() == m_text.data() && text.size() == m_text.size() && table.widths() == m_widths;
}

std::size_t ParagraphWidths::firstFrom(std::size_t position) const {
  return static_cast<std::size_t>(
      std::lower_bound(m_paragraphs.begin(), m_paragraphs.end(), position,
                       [](const Paragraph& paragraph, std::size_t at) { return paragraph.start < at; }) -
      m_paragraphs.begin());
}

void ParagraphWidthsCache::collect() {
  std::erase_if(m_measuring, [this](const std::shared_ptr<Measurement>& measurement) {
    std::shared_ptr<const ParagraphWidths> widths;
    {
      const std::lock_guard<std::mutex> hold(measurement->lock);
      widths = measurement->widths;
    }
    if (widths == nullptr) {
      return false;
    }
    m_kept.push_back(std::move(widths));
    if (m_kept.size() > kKept) {
      m_kept.erase(m_kept.begin());
    }
    return true;
  });
}

std::shared_ptr<const ParagraphWidths> ParagraphWidthsCache::find(std::string_view text, const AdvanceTable& table) {
  collect();
  const auto found = std::find_if(m_kept.begin(), m_kept.end(), [&](const std::shared_ptr<const ParagraphWidths>& widths) {
    return widths->measures(text, table);
  });
  if (found == m_kept.end()) {
    return nullptr;
  }
  // The newest now: the widths of the font in use are the last to go.
  std::rotate(found, found + 1, m_kept.end());
  return m_kept.back();
}

bool ParagraphWidthsCache::measured(std::string_view text, const AdvanceTable& table) {
  collect();
  return std::any_of(m_kept.begin(), m_kept.end(),
                     [&](const std::shared_ptr<const ParagraphWidths>& widths) { return widths->measures(text, table); });
}

std::shared_ptr<ParagraphWidthsCache::Measurement> ParagraphWidthsCache::startFor(
    std::string_view text, const std::shared_ptr<const AdvanceTable>& table) {
  if (table == nullptr) {
    return nullptr;
  }
  const bool kept = measured(text, *table);
  const bool underWay = std::any_of(m_measuring.begin(), m_measuring.end(), [&](const std::shared_ptr<Measurement>& m) {
    return m->text.data() == text.data() && m->text.size() == text.size() && m->table->widths() == table->widths();
  });
  if (kept || underWay) {
    return nullptr;
  }
  auto measurement = std::make_shared<Measurement>();
  measurement->text = text;
  measurement->table = table;
  m_measuring.push_back(measurement);
  return measurement;
}

void ParagraphWidthsCache::measure(std::shared_ptr<const void> owner, std::string_view text,
                                   std::shared_ptr<const AdvanceTable> table) {
  std::shared_ptr<Measurement> measurement = startFor(text, table);
  if (measurement == nullptr) {
    return;
  }
  // The task holds the text and the table; it hands its widths over through the measurement, so
  // a cache that is gone or has moved on leaves it nothing to report to.
  RunInWorkPool([measurement, owner = std::move(owner), text, table = std::move(table)] {
    // At the threads' own priority: lowered, they can hold what the window's thread waits for
    // (the address space's lock, while they start and end) on a busy machine for milliseconds.
    auto widths = std::make_shared<const ParagraphWidths>(text, *table, LayoutThreadCount());
    const std::lock_guard<std::mutex> hold(measurement->lock);
    measurement->widths = std::move(widths);
  });
}

void ParagraphWidthsCache::measureAhead(std::shared_ptr<const void> owner, std::string_view text,
                                        std::vector<std::shared_ptr<const AdvanceTable>> tables) {
  std::vector<std::shared_ptr<Measurement>> measurements;
  for (const std::shared_ptr<const AdvanceTable>& table : tables) {
    if (std::shared_ptr<Measurement> measurement = startFor(text, table)) {
      measurements.push_back(std::move(measurement));
    }
  }
  if (measurements.empty()) {
    return;
  }
  RunInWorkPool([measurements = std::move(measurements), owner = std::move(owner), text] {
    for (const std::shared_ptr<Measurement>& measurement : measurements) {
      auto widths = std::make_shared<const ParagraphWidths>(text, *measurement->table, LayoutThreadCount(), true);
      const std::lock_guard<std::mutex> hold(measurement->lock);
      measurement->widths = std::move(widths);
    }
  });
}

void ParagraphWidthsCache::clear() {
  m_measuring.clear();
  m_kept.clear();
}
