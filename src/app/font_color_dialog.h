#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

class QFontDialog;
class QPushButton;

// The font dialog of the Font command: face, size, style, underline and strike-out, and the
// text colour beside them, as one dialog, with a Russian sample. It opens on the current face,
// style and size; a face that is not installed shows as the face that stands in for it. What the
// user leaves as it was comes back as it came in (the face's own name, a size between the
// dialog's whole points, a weight between its styles), so OK without a change changes nothing.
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
  // The font as the dialog showed it at the start, to tell what the user changed.
  QFont m_shownStart;
  QFontDialog* m_fonts;
  QPushButton* m_colourButton;
  QColor m_colour;
};
