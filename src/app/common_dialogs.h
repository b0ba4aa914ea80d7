#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QWidget;

// The platform's common dialogs for choosing a font, a colour and a folder. Each gives nothing
// when the user cancels. The program shows real ones; tests script the answers.
class CommonDialogs {
 public:
  struct FontChoice {
    QFont font;
    QColor colour;
  };

  virtual ~CommonDialogs() = default;
  virtual std::optional<FontChoice> chooseFont(QWidget* owner, const QFont& font, const QColor& colour) = 0;
  virtual std::optional<QColor> chooseColor(QWidget* owner, const QColor& colour) = 0;
  // Folders in UTF-8.
  virtual std::optional<std::string> chooseFolder(QWidget* owner, const std::string& startFolder) = 0;
  // A disc image file (.iso, .bin, .cue, .nrg, .mdf in any case), in UTF-8.
  virtual std::optional<std::string> chooseDiscImage(QWidget* owner, const std::string& startFolder) = 0;
  // What is wrong with a text the user gave, said to the user; empty when it will do.
  using TextCheck = std::function<QString(const QString& text)>;
  // A line of text asked for with a caption and a label, that the check passes: one it refuses
  // leaves the question open with the check's answer shown, until the user corrects it or cancels.
  virtual std::optional<QString> askText(QWidget* owner, const QString& caption, const QString& label,
                                         const TextCheck& check) = 0;
};
