#pragma once

#include <QHeaderView>
#include <QPixmap>

#include <vector>

// The header of a sortable list: shows the direction arrow of a sort column next to its title
// and reports clicks with their button and the keys held.
class CSortHeaderCtrl : public QHeaderView {
  Q_OBJECT

 public:
  static constexpr int kFormatBitmap = 0x2000;  // the item shows its bitmap

  explicit CSortHeaderCtrl(QWidget* parent = nullptr);
  ~CSortHeaderCtrl() override;

  // Shows bitmap 130 (ascending) or 131 (descending) in that item, keeping its other format.
  bool SetSortImage(int column, bool ascending);
  // Stops showing the item's bitmap (it keeps it); -1 is no column.
  void ClearSortImage(int column);
  void ClearAllSortImages();

  int itemFormat(int column) const;
  // The bitmap the item holds (shown or not), or nullptr.
  const QPixmap* itemBitmap(int column) const;

 signals:
  // A click on a header item, whatever order the items were dragged into: item is the column.
  void itemClicked(int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

 protected:
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
  // Leaves room for the arrow beside every title: a column fitted to its title had the arrow drawn
  // over the title's first letter once the list was sorted by it.
  QSize sectionSizeFromContents(int logicalIndex) const override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct Item {
    int format = 0;
    const QPixmap* bitmap = nullptr;
  };
  Item& item(int column);
  const Item* findItem(int column) const;

  QPixmap m_bitmapAscending;
  QPixmap m_bitmapDescending;
  std::vector<Item> m_items;
  Qt::MouseButton m_releasedButton = Qt::NoButton;
  Qt::KeyboardModifiers m_releasedModifiers;
};
