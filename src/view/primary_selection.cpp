/*
 * Passes a view's selection to PRIMARY through the event loop: the first selectionChanged sets
 * m_pending and queues publish, later ones in that turn are dropped, and publish clears the flag
 * first so that the next change queues again.
 */
#include "view/primary_selection.h"

#include "view/book_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

QString ClipboardText(QString text) {
  // The pair goes first: with lone CRs replaced first, each CR LF would become two line ends.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  return text;
}

PrimarySelection::PrimarySelection(CBookView& view) : QObject(&view), m_view(view) {
  connect(&view, &CBookView::selectionChanged, this, [this] {
    if (!m_pending && QGuiApplication::clipboard()->supportsSelection()) {
      m_pending = true;
      QTimer::singleShot(0, this, &PrimarySelection::publish);
    }
  });
}

void PrimarySelection::publish() {
  m_pending = false;
  if (m_view.hasSelection()) {
    QGuiApplication::clipboard()->setText(ClipboardText(m_view.selectedText()), QClipboard::Selection);
  }
}
