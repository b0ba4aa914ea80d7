#include "app/qt_common_dialogs.h"

#include "app/font_color_dialog.h"
#include "app/log_font_conversion.h"
#include "ui_base/color_ref.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

int ScreenDotsPerInch(const QWidget* owner) {
  const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? static_cast<int>(screen->logicalDotsPerInchY()) : kDefaultDotsPerInch;
}

std::optional<CommonDialogs::FontChoice> QtCommonDialogs::chooseFont(QWidget* owner, const LOGFONT& font,
                                                                     COLORREF colour) {
  const int dotsPerInch = ScreenDotsPerInch(owner);
  FontColorDialog dialog(QFontFromLogFont(font, dotsPerInch), ColorFromColorRef(colour), owner);
  if (dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  return FontChoice{LogFontFromQFont(dialog.selectedFont(), font, dotsPerInch),
                    ColorRefFromQColor(dialog.selectedColour())};
}

std::optional<COLORREF> QtCommonDialogs::chooseColor(QWidget* owner, COLORREF colour) {
  const QColor chosen = QColorDialog::getColor(ColorFromColorRef(colour), owner);
  if (!chosen.isValid()) {
    return std::nullopt;
  }
  return ColorRefFromQColor(chosen);
}

std::optional<std::string> QtCommonDialogs::chooseFolder(QWidget* owner, const std::string& startFolder) {
  const QString chosen = QFileDialog::getExistingDirectory(owner, QStringLiteral("Папка диска"),
                                                           QString::fromStdString(startFolder));
  if (chosen.isEmpty()) {
    return std::nullopt;
  }
  return chosen.toStdString();
}
