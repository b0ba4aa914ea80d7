#pragma once

#include "app/common_dialogs.h"

// The common dialogs as Qt shows them, each modal on its owner.
class QtCommonDialogs final : public CommonDialogs {
 public:
  std::optional<FontChoice> chooseFont(QWidget* owner, const LOGFONT& font, COLORREF colour) override;
  std::optional<COLORREF> chooseColor(QWidget* owner, COLORREF colour) override;
  std::optional<std::string> chooseFolder(QWidget* owner, const std::string& startFolder) override;
};

// The vertical dots per inch of the screen the owner is on, which font heights are measured in.
int ScreenDotsPerInch(const QWidget* owner);
