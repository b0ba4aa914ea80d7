/*
 * Draws a sort arrow in header sections and reports clicks with button and modifiers. Arrow state
 * lies in m_items by logical column, which item() grows on demand and findItem() only reads;
 * initStyleOptionForIndex passes it to the style as an icon. For a click, mouseReleaseEvent stores
 * button and modifiers before the base class emits sectionClicked, whose handler sends them on in
 * itemClicked.
 */
#include "lists/sort_header_ctrl.h"

#include "lists/sort_bitmaps.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionHeader>

CSortHeaderCtrl::CSortHeaderCtrl(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent),
      m_bitmapAscending(QPixmap::fromImage(LoadSortBitmap(SortBitmap::Ascending))),
      m_bitmapDescending(QPixmap::fromImage(LoadSortBitmap(SortBitmap::Descending))) {
  setSectionsClickable(true);
  // Qt's own indicator stays off, so that it does not appear beside the bitmap.
  setSortIndicatorShown(false);
  setHighlightSections(false);
  connect(this, &QHeaderView::sectionClicked, this,
          [this](int logicalIndex) { emit itemClicked(logicalIndex, m_releasedButton, m_releasedModifiers); });
}

CSortHeaderCtrl::~CSortHeaderCtrl() = default;

bool CSortHeaderCtrl::SetSortImage(int column, bool ascending) {
  if (column < 0) {
    return true;
  }
  Item& target = item(column);
  target.format |= kFormatBitmap;
  // Points at a member pixmap, so the pointer is good as long as the header lives.
  target.bitmap = ascending ? &m_bitmapAscending : &m_bitmapDescending;
  updateSection(column);
  return true;
}

void CSortHeaderCtrl::ClearSortImage(int column) {
  if (column < 0) {
    return;
  }
  // Clears this one bit: 0x2001 becomes 0x0001. The bitmap pointer stays, which is why drawing
  // tests the bit as well.
  item(column).format &= ~kFormatBitmap;
  updateSection(column);
}

void CSortHeaderCtrl::ClearAllSortImages() {
  for (int column = 0; column < count(); ++column) {
    ClearSortImage(column);
  }
}

int CSortHeaderCtrl::itemFormat(int column) const {
  const Item* found = findItem(column);
  return found != nullptr ? found->format : 0;
}

const QPixmap* CSortHeaderCtrl::itemBitmap(int column) const {
  const Item* found = findItem(column);
  return found != nullptr ? found->bitmap : nullptr;
}

CSortHeaderCtrl::Item& CSortHeaderCtrl::item(int column) {
  // The column must not be negative; the callers turn that away first. With 2 items, column 4
  // grows the list to 5, the new ones without format or bitmap. Growing may move the items, so a
  // returned reference holds only until the next call.
  if (static_cast<std::size_t>(column) >= m_items.size()) {
    m_items.resize(static_cast<std::size_t>(column) + 1);
  }
  return m_items[static_cast<std::size_t>(column)];
}

const CSortHeaderCtrl::Item* CSortHeaderCtrl::findItem(int column) const {
  return (column >= 0 && static_cast<std::size_t>(column) < m_items.size())
             ? &m_items[static_cast<std::size_t>(column)]
             : nullptr;
}

void CSortHeaderCtrl::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
  QHeaderView::initStyleOptionForIndex(option, logicalIndex);
  // The style places the bitmap beside the title, as it places any header image.
  const Item* found = findItem(logicalIndex);
  if (found != nullptr && (found->format & kFormatBitmap) != 0 && found->bitmap != nullptr) {
    option->icon = QIcon(*found->bitmap);
    option->iconAlignment = Qt::AlignVCenter;
  }
}

QSize CSortHeaderCtrl::sectionSizeFromContents(int logicalIndex) const {
  QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
  // As the style adds an image: its extent and one more margin.
  size.rwidth() += style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) +
                   style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
  return size;
}

void CSortHeaderCtrl::mouseReleaseEvent(QMouseEvent* event) {
  // The base class turns a press and release on one item into sectionClicked.
  m_releasedButton = event->button();
  m_releasedModifiers = event->modifiers();
  QHeaderView::mouseReleaseEvent(event);
  // Reset after the base class has emitted, so a sectionClicked raised outside a release reports
  // no button.
  m_releasedButton = Qt::NoButton;
}
