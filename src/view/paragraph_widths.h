#pragma once

#include "view/advance_table.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The width of every paragraph of a text in one table of advances, as one line: a layout at any
// width takes a paragraph that fits as its one line by a comparison, and one that does not is
// wrapped without looking for its end. Paragraphs that hold a control character (a tab), run to
// the end of the text without a break, or are empty are not measured: they are laid out as ever.
class ParagraphWidths {
 public:
  struct Paragraph {
    std::uint32_t start;
    std::uint32_t end;  // where its break is
    std::uint32_t width;
  };

  // Measures the text on up to threads threads; gently, on threads of their own that give way to
  // any other work of the machine.
  ParagraphWidths(std::string_view text, const AdvanceTable& table, int threads = 1, bool gently = false);

  // Measured over this text (the same characters where they lie) with these advances.
  bool measures(std::string_view text, const AdvanceTable& table) const;
  // The first measured paragraph that starts at or after a position.
  std::size_t firstFrom(std::size_t position) const;
  std::size_t count() const { return m_paragraphs.size(); }
  const Paragraph& operator[](std::size_t k) const { return m_paragraphs[k]; }

 private:
  std::string_view m_text;
  std::array<std::int32_t, 256> m_widths{};
  std::vector<Paragraph> m_paragraphs;
};

// The widths a book view keeps: those of its last tables of advances (a font changed back finds
// its own) and of the tables it expects next, measured in the work pool so that the window does
// not wait for them; those expected next on threads that give way to other work.
class ParagraphWidthsCache {
 public:
  // The widths of the text in the table, when they have been measured.
  std::shared_ptr<const ParagraphWidths> find(std::string_view text, const AdvanceTable& table);
  // The same question, leaving the order in which kept widths go as it is.
  bool measured(std::string_view text, const AdvanceTable& table);
  // Starts measuring the text (a part of *owner) in the table unless its widths are there or
  // being measured; they can be found once the measurement has ended.
  void measure(std::shared_ptr<const void> owner, std::string_view text,
               std::shared_ptr<const AdvanceTable> table);
  // The same for tables that may come next, one after the other, gently.
  void measureAhead(std::shared_ptr<const void> owner, std::string_view text,
                    std::vector<std::shared_ptr<const AdvanceTable>> tables);
  // A new text: every width kept is stale. A measurement under way ends on its own and is dropped.
  void clear();

 private:
  // The current table, the one before and two expected next.
  static constexpr std::size_t kKept = 4;
  struct Measurement {
    std::mutex lock;
    std::shared_ptr<const ParagraphWidths> widths;  // once measured
    std::string_view text;
    std::shared_ptr<const AdvanceTable> table;
  };
  // Takes over what the measurements that have ended measured.
  void collect();
  // Whether the widths are kept or being measured; a new measurement for them, if not.
  std::shared_ptr<Measurement> startFor(std::string_view text, const std::shared_ptr<const AdvanceTable>& table);

  std::vector<std::shared_ptr<Measurement>> m_measuring;
  std::vector<std::shared_ptr<const ParagraphWidths>> m_kept;  // the newest last
};
