#include "view/contents_dialog.h"

#include "view/book_view.h"
#include "view/text_search.h"

#include <QEvent>
#include <QHelpEvent>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The share of the screen's free area the list may take, and the least it takes.
constexpr double kScreenShare = 0.6;
constexpr int kLeastWidth = 240;
constexpr int kLeastRows = 4;

// Items no wider than the list: the list view gives an item the width its text wants and would
// scroll sideways to it; held to the list's width, a long one is drawn cut with an ellipsis.
class HeadingDelegate final : public QStyledItemDelegate {
 public:
  explicit HeadingDelegate(QListWidget& list) : QStyledItemDelegate(&list), m_list(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(std::min(size.width(), m_list.viewport()->width()));
    return size;
  }

 private:
  QListWidget& m_list;
};

}  // namespace

CContentsDialog::CContentsDialog(CBookView& view, std::vector<BookHeading> headings)
    : QDialog(view.window()), m_view(&view), m_headings(std::move(headings)), m_list(new QListWidget(this)) {
  setWindowTitle(QStringLiteral("Содержание"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  // Long headings are cut at the list's edge, never scrolled to sideways.
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->setTextElideMode(Qt::ElideRight);
  m_list->setItemDelegate(new HeadingDelegate(*m_list));
  m_list->setResizeMode(QListView::Adjust);
  m_list->viewport()->installEventFilter(this);
  for (const BookHeading& heading : m_headings) {
    m_list->addItem(QString::fromStdU16String(DecodeFrom(heading.text, view.characters())).simplified());
  }
  // The heading of the part that shows at the top, or the first.
  const auto top = static_cast<std::size_t>(view.fileOffsetOf(view.firstVisibleChar()));
  const auto after = std::upper_bound(m_headings.begin(), m_headings.end(), top,
                                      [](std::size_t offset, const BookHeading& h) { return offset < h.fileOffset; });
  m_list->setCurrentRow(after == m_headings.begin() ? 0 : static_cast<int>(after - m_headings.begin()) - 1);
  connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { go(m_list->row(item)); });
  // A dialog of the main window: it goes with the book it lists.
  connect(&view, &QObject::destroyed, this, &QWidget::close);
  resize(wantedSize());
}

QSize CContentsDialog::wantedSize() const {
  const QWidget* owner = parentWidget() != nullptr ? parentWidget() : m_view.data();
  const QScreen* screen = owner != nullptr ? owner->screen() : this->screen();
  const QRect room = screen->availableGeometry();
  const QFontMetrics metrics = m_list->fontMetrics();
  int widest = 0;
  for (int row = 0; row < m_list->count(); ++row) {
    widest = std::max(widest, metrics.horizontalAdvance(m_list->item(row)->text()));
  }
  const int rowHeight = std::max(1, m_list->sizeHintForRow(0));
  const QMargins margins = layout()->contentsMargins();
  const int frame = 2 * m_list->frameWidth();
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list->verticalScrollBar());
  // An item's own margins: a blank either side of its text.
  const int itemMargins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1) +
                          metrics.horizontalAdvance(QLatin1Char(' '));
  const int maxWidth = static_cast<int>(room.width() * kScreenShare);
  const int maxHeight = static_cast<int>(room.height() * kScreenShare);
  const int listHeight = std::clamp(rowHeight * m_list->count(), rowHeight * kLeastRows,
                                    maxHeight - margins.top() - margins.bottom() - frame);
  const bool scrolls = rowHeight * m_list->count() > listHeight;
  const int width = widest + itemMargins + frame + margins.left() + margins.right() + (scrolls ? scrollBar : 0);
  return {std::clamp(width, std::min(kLeastWidth, maxWidth), maxWidth),
          listHeight + frame + margins.top() + margins.bottom()};
}

bool CContentsDialog::headingCut(int row) const {
  const QListWidgetItem* item = m_list->item(row);
  if (item == nullptr) {
    return false;
  }
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1;
  return m_list->fontMetrics().horizontalAdvance(item->text()) > m_list->visualItemRect(item).width() - 2 * margin;
}

bool CContentsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_list->viewport() || event->type() != QEvent::ToolTip) {
    return QDialog::eventFilter(watched, event);
  }
  const auto* help = static_cast<QHelpEvent*>(event);
  const QListWidgetItem* item = m_list->itemAt(help->pos());
  if (item != nullptr && headingCut(m_list->row(item))) {
    QToolTip::showText(help->globalPos(), item->text(), m_list->viewport(), m_list->visualItemRect(item));
  } else {
    QToolTip::hideText();
  }
  return true;
}

void CContentsDialog::go(int row) {
  if (m_view && row >= 0 && static_cast<std::size_t>(row) < m_headings.size()) {
    m_view->scrollToChar(m_view->positionOfFileOffset(static_cast<int>(m_headings[static_cast<std::size_t>(row)].fileOffset)));
    m_view->setFocus();
  }
  close();
}
