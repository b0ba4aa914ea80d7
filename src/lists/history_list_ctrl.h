#pragma once

#include "ui_base/command_target.h"
#include "lists/list_ctrl_sort.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

class BookTable;
class ReadingHistory;

// The reading history as a list: slot number, title and author, the book closed last first.
// A double-click or Enter chooses the row's book (Enter: the selected row, else the one with the
// focus frame).
class CHistoryListCtrl : public CListCtrlSort, public CommandTarget {
  Q_OBJECT

 public:
  static constexpr const char* kKeyName = "HistoryList";

  CHistoryListCtrl(SettingsStore& settings, ReadingHistory& history, const BookTable& table,
                   QWidget* parent = nullptr);

  // Rows anew from the stored history, in slot order; the sort state stays as it was. A slot
  // whose record index the table does not hold shows its number with empty texts and cannot be
  // chosen.
  void Refill();

  bool handlesCommand(CommandId) const override { return false; }
  void onCommand(CommandId) override {}

 protected:
  std::string_view cellText(std::int32_t item, int column) const override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Row {
    int slot;
    std::string_view title;
    std::string_view author;
  };

  ReadingHistory& m_history;
  const BookTable& m_table;
  std::array<std::string, 100> m_numberTexts;  // "%d" of slot + 1, at the slot's index
  std::vector<Row> m_rows;                     // by item
};
