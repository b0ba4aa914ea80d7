#include "view/paragraph_widths.h"

#include "reading/in_parallel.h"
#include "ui_base/work_pool.h"
#include "view/line_layout.h"
#include "view/parallel_line_layout.h"

#include <algorithm>
#include <limits>
#include <utility>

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

}  // namespace

ParagraphWidths::ParagraphWidths(std::string_view text, const AdvanceTable& table, int threads)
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
  InParallel(measured.size(), [&](std::size_t k) { MeasurePiece(text, table, cuts[k], cuts[k + 1], measured[k]); });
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
  if (m_measuring == nullptr) {
    return;
  }
  std::shared_ptr<const ParagraphWidths> widths;
  {
    const std::lock_guard<std::mutex> hold(m_measuring->lock);
    widths = m_measuring->widths;
  }
  if (widths == nullptr) {
    return;
  }
  m_measuring.reset();
  m_kept.push_back(std::move(widths));
  if (m_kept.size() > kKept) {
    m_kept.erase(m_kept.begin());
  }
}

std::shared_ptr<const ParagraphWidths> ParagraphWidthsCache::find(std::string_view text, const AdvanceTable& table) {
  collect();
  for (const std::shared_ptr<const ParagraphWidths>& widths : m_kept) {
    if (widths->measures(text, table)) {
      return widths;
    }
  }
  return nullptr;
}

void ParagraphWidthsCache::measure(std::shared_ptr<const void> owner, std::string_view text,
                                   std::shared_ptr<const AdvanceTable> table) {
  if (table == nullptr || find(text, *table) != nullptr) {
    return;
  }
  if (m_measuring != nullptr && m_measuring->text.data() == text.data() && m_measuring->text.size() == text.size() &&
      m_measuring->table->widths() == table->widths()) {
    return;
  }
  auto measurement = std::make_shared<Measurement>();
  measurement->text = text;
  measurement->table = table;
  m_measuring = measurement;
  // The task holds the text and the table; it hands its widths over through the measurement, so
  // a cache that is gone or has moved on leaves it nothing to report to.
  RunInWorkPool([measurement, owner = std::move(owner), text, table = std::move(table)] {
    auto widths = std::make_shared<const ParagraphWidths>(text, *table, LayoutThreadCount());
    const std::lock_guard<std::mutex> hold(measurement->lock);
    measurement->widths = std::move(widths);
  });
}

void ParagraphWidthsCache::clear() {
  m_measuring.reset();
  m_kept.clear();
}
