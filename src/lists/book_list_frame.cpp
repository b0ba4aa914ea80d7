#include "lists/book_list_frame.h"

#include "lists/book_list_columns.h"
#include "lists/book_list_ctrl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

CBookListFrame::CBookListFrame(SettingsStore& settings, QWidget* parent)
    : CListChildFrame(parent),
      m_content(new QWidget(this)),
      m_list(new CBookListCtrl(settings, m_content)),
      m_filter(new QLineEdit(m_content)) {
  QWidget* content = m_content;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_filter->setObjectName(QStringLiteral("quickFilter"));
  m_filter->setPlaceholderText(QStringLiteral("Фильтр: слова из названия, автора, типа"));
  // The clear button shows only with text, and its icon costs a look-up and a load that the
  // list's first picture need not wait for (a quick load of the catalogue does not hide it): it
  // is made with the field's first text.
  connect(m_filter, &QLineEdit::textChanged, m_filter, [filter = m_filter](const QString& text) {
    if (!text.isEmpty() && !filter->isClearButtonEnabled()) {
      filter->setClearButtonEnabled(true);
    }
  });
  m_filter->installEventFilter(this);
  column->addWidget(m_filter);
  column->addWidget(m_list, 1);
  m_list->SetKeyName(CBookListCtrl::kKeyName);
  m_list->InsertColumns(BookListColumns);
  m_list->setShowSelectionAlways(true);
  attachList(m_list, m_list, content);
  connect(m_filter, &QLineEdit::textChanged, m_list, &CBookListCtrl::setFilterText);
  setWindowTitle(QStringLiteral("Список книг"));
}

void CBookListFrame::closeEvent(QCloseEvent* event) {
  event->ignore();  // the close box, the window menu and Ctrl+F4 leave it open
}

bool CBookListFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_filter || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)) {
    return CListChildFrame::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Escape:
      if (event->type() == QEvent::ShortcutOverride) {
        key->accept();  // Esc is the field's, not a shortcut's
      } else {
        m_filter->clear();
      }
      return event->type() == QEvent::KeyPress;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The list moves and opens as if it had the focus.
      if (event->type() == QEvent::KeyPress) {
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        QApplication::sendEvent(m_list, &copy);
        return true;
      }
      return false;
    default:
      return false;
  }
}
