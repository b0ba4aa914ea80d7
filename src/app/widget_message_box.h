#pragma once

#include "platform/message_box.h"

#include <QPointer>
#include <QWidget>

// Message boxes of the core shown as real modal boxes: owned by the given window, or by no
// window for the few that stand alone.
class WidgetMessageBox final : public MessageBoxSeam {
 public:
  explicit WidgetMessageBox(QWidget* ownerWindow);

  MessageAnswer show(std::string_view text, std::string_view caption, MessageButtons buttons,
                     MessageOwner owner) override;

 private:
  QPointer<QWidget> m_ownerWindow;
};
