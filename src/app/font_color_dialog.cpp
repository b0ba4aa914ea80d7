#include "app/font_color_dialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

FontColorDialog::FontColorDialog(const QFont& font, const QColor& colour, QWidget* parent)
    : QDialog(parent),
      m_startFont(font),
      m_shownStartFamily(QFontInfo(font).family()),
      m_fonts(new QFontDialog(this)), m_colourButton(new QPushButton(QStringLiteral("&Цвет..."), this)) {
  setWindowTitle(QStringLiteral("Шрифт"));
  m_fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
  m_fonts->setWindowFlags(Qt::Widget);
  QFont shown = font;
  shown.setFamily(m_shownStartFamily);
  m_fonts->setCurrentFont(shown);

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
  QFont chosen = m_fonts->currentFont();
  if (chosen.family() == m_shownStartFamily) {
    chosen.setFamily(m_startFont.family());
  }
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
  if (chosen.isValid()) {
    setSelectedColour(chosen);
  }
}
