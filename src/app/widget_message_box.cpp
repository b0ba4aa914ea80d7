#include "app/widget_message_box.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

WidgetMessageBox::WidgetMessageBox(QWidget* ownerWindow) : m_ownerWindow(ownerWindow) {}

MessageAnswer WidgetMessageBox::show(std::string_view text, std::string_view caption, MessageButtons buttons,
                                     MessageOwner owner) {
  QWidget* parent = owner == MessageOwner::Window ? m_ownerWindow.data() : nullptr;
  QMessageBox box(QMessageBox::NoIcon, FromUtf8(caption), FromUtf8(text), QMessageBox::NoButton, parent);
  // The texts carry catalogue fields and paths: a "<b>" in them is shown, not obeyed.
  box.setTextFormat(Qt::PlainText);
  QPushButton* ok = box.addButton(QMessageBox::Ok);
  QPushButton* cancel = buttons == MessageButtons::OkCancel ? box.addButton(QMessageBox::Cancel) : nullptr;
  box.setDefaultButton(ok);
  // Esc and the close box mean Cancel where there is one, else OK.
  box.setEscapeButton(cancel != nullptr ? cancel : ok);
  box.exec();
  return cancel != nullptr && box.clickedButton() == cancel ? MessageAnswer::Cancel : MessageAnswer::Ok;
}
