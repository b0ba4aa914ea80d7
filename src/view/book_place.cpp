/*
 * Reads a view's place as percent and line, words it for display, and parses a typed target and
 * scrolls the view there.
 */
#include "view/book_place.h"

#include "view/book_view.h"

#include <QScrollBar>

#include <algorithm>

BookPlace PlaceIn(const CBookView& view) {
  BookPlace place;
  const auto length = static_cast<long long>(view.text().size());
  if (length == 0) {
    return place;
  }
  const QScrollBar* bar = view.verticalScrollBar();
  // A maximum of 0 means that all lines fit on one page, which counts as its start, not its end.
  const bool atEnd = bar->maximum() > 0 && bar->value() >= bar->maximum();
  // Rounded: a share gone to shows as itself, though the line that holds it began a little before.
  place.percent =
      atEnd ? 100 : static_cast<int>((static_cast<long long>(view.firstVisibleChar()) * 100 + length / 2) / length);
  // Asking for line numbers earlier would make the view lay out the whole text at once.
  if (view.lineTableComplete()) {
    place.line = view.firstVisibleLine() + 1;
    place.lineCount = view.lineCount();
  }
  return place;
}

QString PlaceText(const BookPlace& place) {
  QString text = QString::number(place.percent) + u'%';
  if (place.line > 0) {
    text += QStringLiteral(", строка %1 из %2").arg(place.line).arg(place.lineCount);
  }
  return text;
}

std::optional<GoToTarget> ParseGoToTarget(const QString& typed) {
  QString text = typed.trimmed();
  GoToTarget target{GoToTarget::Kind::Line, 0};
  if (text.endsWith(u'%')) {
    target.kind = GoToTarget::Kind::Percent;
    text.chop(1);
    text = text.trimmed();
  }
  bool number = false;
  target.value = text.toInt(&number);
  // toInt() also takes a sign, so "+5" is turned away by the check for a leading digit.
  if (!number || text.isEmpty() || !text.front().isDigit()) {
    return std::nullopt;
  }
  // Lines have no upper limit here, because ScrollToLine() clamps them.
  if (target.kind == GoToTarget::Kind::Percent ? target.value > 100 : target.value < 1) {
    return std::nullopt;
  }
  return target;
}

void GoTo(CBookView& view, const GoToTarget& target) {
  if (target.kind == GoToTarget::Kind::Line) {
    view.ScrollToLine(target.value - 1);
    return;
  }
  // Widened so that length times 100 cannot overflow an int; 37% of 1000 characters goes to
  // character 370.
  const auto length = static_cast<long long>(view.text().size());
  view.scrollToChar(static_cast<int>(length * target.value / 100));
}
