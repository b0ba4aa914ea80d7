/*
 * Implements the CommonDialogs interface with Qt dialogs; the class adds no state of its own, and
 * each call returns only when its dialog has closed.
 */
#pragma once

#include "app/common_dialogs.h"

// The common dialogs as Qt shows them, each modal on its owner.
class QtCommonDialogs final : public CommonDialogs {
 public:
  // The font and colour passed in are what the dialog starts from.
  std::optional<FontChoice> chooseFont(QWidget* owner, const QFont& font, const QColor& colour) override;
  std::optional<QColor> chooseColor(QWidget* owner, const QColor& colour) override;
  std::optional<std::string> chooseFolder(QWidget* owner, const std::string& startFolder) override;
  std::optional<std::string> chooseDiscImage(QWidget* owner, const std::string& startFolder) override;
  std::optional<QString> askText(QWidget* owner, const QString& caption, const QString& label,
                                 const TextCheck& check) override;
};
