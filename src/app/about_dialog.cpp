/*
 * Lays out a fixed-size dialog whose positions are given in dialog units, scaled by the dialog's
 * own font, and whose button accepts it.
 */
#include "app/about_dialog.h"

#include "app/dialog_units.h"

#include <QLabel>
#include <QPushButton>

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("О программе"));
  const DialogUnits units(fontMetrics());
  setFixedSize(units.size(154, 111));
  // The dialog is the parent of its widgets and deletes them with itself.
  auto* button = new QPushButton(QStringLiteral("Дави Сюда!"), this);
  button->setObjectName(QStringLiteral("okButton"));
  button->setDefault(true);
  units.place(*button, 45, 84, 64, 20);
  auto* name = new QLabel(QStringLiteral("ПАГОРИН"), this);
  name->setObjectName(QStringLiteral("nameLabel"));
  name->setAlignment(Qt::AlignCenter);
  units.place(*name, 7, 15, 140, 20);
  auto* version = new QLabel(QStringLiteral("v1.0"), this);
  version->setObjectName(QStringLiteral("versionLabel"));
  version->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The template's width fits its own font; a wider one here must not cut the text.
  const QRect place = units.rect(134, 95, 13, 9);
  // The top left corner stays and the label grows right and down: a place 20 pixels wide with a
  // hint of 31 becomes 31 wide.
  version->setGeometry(place.x(), place.y(), std::max(place.width(), version->sizeHint().width()),
                       std::max(place.height(), version->sizeHint().height()));
  connect(button, &QPushButton::clicked, this, &QDialog::accept);
}
