#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

class QFontDialog;
class QPushButton;

// The font dialog of the Font command: face, size, style, underline and strike-out, and the
// text colour beside them, as one dialog. A face that is not installed shows as the face that
// stands in for it, and keeps its own name unless the user picks another face.
class FontColorDialog : public QDialog {
  Q_OBJECT

 public:
  FontColorDialog(const QFont& font, const QColor& colour, QWidget* parent = nullptr);

  QFont selectedFont() const;
  QColor selectedColour() const { return m_colour; }
  void setSelectedColour(const QColor& colour);

  QFontDialog* fontChooser() const { return m_fonts; }
  QPushButton* colourButton() const { return m_colourButton; }

 private:
  void chooseColour();

  QFont m_startFont;
  QString m_shownStartFamily;
  QFontDialog* m_fonts;
  QPushButton* m_colourButton;
  QColor m_colour;
};
