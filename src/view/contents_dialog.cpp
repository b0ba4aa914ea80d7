#include "view/contents_dialog.h"

#include "view/book_view.h"
#include "view/text_search.h"

#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

CContentsDialog::CContentsDialog(CBookView& view, std::vector<BookHeading> headings)
    : QDialog(&view), m_view(&view), m_headings(std::move(headings)), m_list(new QListWidget(this)) {
  setWindowTitle(QStringLiteral("Содержание"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  for (const BookHeading& heading : m_headings) {
    m_list->addItem(QString::fromStdU16String(DecodeFrom(heading.text, view.characters())).simplified());
  }
  // The heading of the part that shows at the top, or the first.
  const auto top = static_cast<std::size_t>(view.fileOffsetOf(view.firstVisibleChar()));
  const auto after = std::upper_bound(m_headings.begin(), m_headings.end(), top,
                                      [](std::size_t offset, const BookHeading& h) { return offset < h.fileOffset; });
  m_list->setCurrentRow(after == m_headings.begin() ? 0 : static_cast<int>(after - m_headings.begin()) - 1);
  connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { go(m_list->row(item)); });
  resize(360, 420);
}

void CContentsDialog::go(int row) {
  if (m_view && row >= 0 && static_cast<std::size_t>(row) < m_headings.size()) {
    m_view->scrollToChar(m_view->positionOfFileOffset(static_cast<int>(m_headings[static_cast<std::size_t>(row)].fileOffset)));
    m_view->setFocus();
  }
  close();
}
