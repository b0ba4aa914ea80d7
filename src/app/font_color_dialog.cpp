/*
 * Embeds Qt's font dialog as a plain child above a colour button and its own OK and Cancel. The
 * constructor shows the given font as an installed face and style, then records what the chooser
 * reports for it. When the result is asked for, the chooser is compared with that record, and
 * face, size and style are copied onto the font that came in only where they differ. The colour is
 * kept apart and changes only when the colour dialog is accepted or a caller sets it.
 */
#include "app/font_color_dialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <limits>

namespace {

// The dialog picks a style by its name, and the name Qt makes up for a weight ("Normal") is seldom
// one a family has, which would leave the dialog on the family's first style (often an italic):
// the family's own name for the style the font matches, else for its slant at the nearest weight.
QString StyleNameOf(const QFont& font) {
  const QString family = font.family();
  const QStringList styles = QFontDatabase::styles(family);
  if (const QString matched = QFontInfo(font).styleName(); styles.contains(matched)) {
    return matched;
  }
  QString nearest;
  int nearestDistance = std::numeric_limits<int>::max();
  for (const QString& style : styles) {
    // For a weight of 400, upright styles of 300 and 700 lie 100 and 300 away, so the first wins.
    // A tie keeps the earlier style; with no style of that slant the name stays empty.
    const int distance = std::abs(QFontDatabase::weight(family, style) - static_cast<int>(font.weight()));
    if (QFontDatabase::italic(family, style) == font.italic() && distance < nearestDistance) {
      nearest = style;
      nearestDistance = distance;
    }
  }
  return nearest;
}

}  // namespace

FontColorDialog::FontColorDialog(const QFont& font, const QColor& colour, QWidget* parent)
    : QDialog(parent),
      m_startFont(font),
      m_fonts(new QFontDialog(this)), m_colourButton(new QPushButton(QStringLiteral("&Цвет..."), this)) {
  setWindowTitle(QStringLiteral("Шрифт"));
  m_fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
  // A dialog is a window of its own by default, even with a parent; this flag lets the layout hold
  // it.
  m_fonts->setWindowFlags(Qt::Widget);
  QFont shown = font;
  shown.setFamily(QFontInfo(font).family());
  // After the family is set, since the style is looked up among that family's styles.
  shown.setStyleName(StyleNameOf(shown));
  m_fonts->setCurrentFont(shown);
  // Read back rather than copied from shown, because the chooser may have settled on other values.
  m_shownStart = m_fonts->currentFont();
  // The sample is found by Qt's internal object name; where that is absent, Qt's own sample text
  // stays.
  if (auto* sample = m_fonts->findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit"))) {
    sample->setText(QStringLiteral("АаБбВвГг"));
  }

  auto* colourRow = new QHBoxLayout;
  colourRow->addWidget(new QLabel(QStringLiteral("Цвет текста:"), this));
  colourRow->addWidget(m_colourButton);
  colourRow->addStretch();
  connect(m_colourButton, &QPushButton::clicked, this, &FontColorDialog::chooseColour);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_fonts);
  layout->addLayout(colourRow);
  layout->addWidget(buttons);
  setSelectedColour(colour);
}

QFont FontColorDialog::selectedFont() const {
  const QFont current = m_fonts->currentFont();
  QFont chosen = m_startFont;
  if (current.family() != m_shownStart.family()) {
    chosen.setFamily(current.family());
  }
  // A 10.5 point font that shows as 10 still reads 10 when untouched and keeps its 10.5; picking
  // 12 gives 12.
  if (current.pointSizeF() != m_shownStart.pointSizeF()) {
    chosen.setPointSizeF(current.pointSizeF());
  }
  // One style choice sets both weight and slant, so they are taken over together.
  if (current.weight() != m_shownStart.weight() || current.italic() != m_shownStart.italic()) {
    chosen.setWeight(current.weight());
    chosen.setItalic(current.italic());
  }
  chosen.setUnderline(current.underline());
  chosen.setStrikeOut(current.strikeOut());
  return chosen;
}

void FontColorDialog::setSelectedColour(const QColor& colour) {
  m_colour = colour;
  QPixmap swatch(24, 12);
  swatch.fill(colour);
  m_colourButton->setIcon(QIcon(swatch));
}

void FontColorDialog::chooseColour() {
  const QColor chosen = QColorDialog::getColor(m_colour, this);
  // Cancelling gives an invalid colour, and the old one stays.
  if (chosen.isValid()) {
    setSelectedColour(chosen);
  }
}
