/*
 * Answers each request with a modal dialog on the given owner and turns the outcome into an
 * optional: a value when the user accepted, nullopt when the dialog was dismissed. The font and
 * text prompts are the program's own dialogs and are read after exec returns, while they still
 * exist. Colour, file and folder come from Qt's static functions, which report a cancel as an
 * invalid colour or an empty string.
 */
#include "app/qt_common_dialogs.h"

#include "app/font_color_dialog.h"
#include "app/text_prompt_dialog.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QFileDialog>

std::optional<CommonDialogs::FontChoice> QtCommonDialogs::chooseFont(QWidget* owner, const QFont& font,
                                                                     const QColor& colour) {
  FontColorDialog dialog(font, colour, owner);
  if (dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  return FontChoice{dialog.selectedFont(), dialog.selectedColour()};
}

std::optional<QColor> QtCommonDialogs::chooseColor(QWidget* owner, const QColor& colour) {
  const QColor chosen = QColorDialog::getColor(colour, owner);
  if (!chosen.isValid()) {
    return std::nullopt;
  }
  return chosen;
}

std::optional<QString> QtCommonDialogs::askText(QWidget* owner, const QString& caption, const QString& label,
                                                const TextCheck& check) {
  TextPromptDialog dialog(owner, caption, label, check);
  if (dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  // The text is returned by value, as the dialog is gone once this returns.
  return dialog.field().text();
}

std::optional<std::string> QtCommonDialogs::chooseDiscImage(QWidget* owner, const std::string& startFolder) {
  // Qt's own dialog matches the patterns in any case, as the names on old discs and in old
  // downloads come in both.
  const QString chosen = QFileDialog::getOpenFileName(
      owner, QStringLiteral("Образ диска"), QString::fromStdString(startFolder),
      QStringLiteral("Образы дисков (*.iso *.bin *.cue *.nrg *.mdf);;Все файлы (*)"), nullptr,
      QFileDialog::DontUseNativeDialog);
  if (chosen.isEmpty()) {
    return std::nullopt;
  }
  // Paths cross as UTF-8 both ways: fromStdString reads the start folder so, and toStdString
  // writes the choice so.
  return chosen.toStdString();
}

std::optional<std::string> QtCommonDialogs::chooseFolder(QWidget* owner, const std::string& startFolder) {
  const QString chosen = QFileDialog::getExistingDirectory(owner, QStringLiteral("Папка диска"),
                                                           QString::fromStdString(startFolder));
  if (chosen.isEmpty()) {
    return std::nullopt;
  }
  return chosen.toStdString();
}
