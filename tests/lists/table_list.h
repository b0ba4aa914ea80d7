#pragma once

#include "lists/list_ctrl_sort.h"

#include <QObject>
#include <QPoint>

#include <deque>
#include <functional>
#include <string>
#include <vector>

class QImage;
class QRect;

// A sortable list over texts given row by row (UTF-8), as a list window would fill one.
class TableList final : public CListCtrlSort {
 public:
  TableList(SettingsStore& settings, std::vector<ColumnSpec> columns, std::string keyName = "TestList");

  void addRow(const std::vector<std::string>& utf8Cells, std::int32_t value);
  // Every row gone with its texts, as a window that fills itself anew does.
  void clearRows();
  // The texts of one column in row order, UTF-8.
  std::vector<std::string> columnTexts(int column) const;
  std::vector<std::int32_t> dataInRowOrder() const;

  // What the fit guesses a text's width to be, in place of the list's own guess.
  std::function<double(std::string_view)> widthGuess;

 protected:
  std::string_view cellText(std::int32_t item, int column) const override;
  double guessedTextWidth(std::string_view ansi) const override {
    return widthGuess ? widthGuess(ansi) : CListCtrlSort::guessedTextWidth(ansi);
  }

 private:
  std::deque<std::vector<std::string>> m_cells;  // code page 1251, by item
};

// Clicks the header item of a column where it stands now (columns may have been dragged).
void ClickHeader(CListCtrlSort& list, int column, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Whether the image shows `bitmap` pixel for pixel somewhere inside `area`.
bool ShowsBitmap(const QImage& image, const QRect& area, const QImage& bitmap);

// The header item's rectangle in the header's own coordinates.
QRect HeaderItemRect(const CListCtrlSort& list, int column);

// A list's column widths by column index.
std::vector<int> Widths(const CListCtrlSort& list);

// Keeps a list's column widths at its first picture after its fit (the first paint of a list
// with rows and no column left to fit) in `widths`, while it watches the list's viewport.
class FirstPictureWidths final : public QObject {
 public:
  FirstPictureWidths(const CListCtrlSort& list, std::vector<int>& widths);
  ~FirstPictureWidths() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const CListCtrlSort& m_list;
  std::vector<int>& m_widths;
};
