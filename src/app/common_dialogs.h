#pragma once

#include "ui_base/log_font.h"
#include "ui_base/view_settings.h"

#include <optional>
#include <string>

class QWidget;

// The platform's common dialogs for choosing a font, a colour and a folder. Each gives nothing
// when the user cancels. The program shows real ones; tests script the answers.
class CommonDialogs {
 public:
  struct FontChoice {
    LOGFONT font;
    COLORREF colour;
  };

  virtual ~CommonDialogs() = default;
  virtual std::optional<FontChoice> chooseFont(QWidget* owner, const LOGFONT& font, COLORREF colour) = 0;
  virtual std::optional<COLORREF> chooseColor(QWidget* owner, COLORREF colour) = 0;
  // Folders in UTF-8.
  virtual std::optional<std::string> chooseFolder(QWidget* owner, const std::string& startFolder) = 0;
};
