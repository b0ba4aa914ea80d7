/*
 * Builds a small progress panel, laid out in dialog units taken from its font, and shows it over
 * the middle of its parent. ShowProgressDialog sets up the bar and caption and paints the panel at
 * once; after that the caller owns it and moves the bar.
 */
#include "app/progress_dialog.h"

#include "app/dialog_units.h"
#include "app/progress_bar_ctrl.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

ProgressDialog::ProgressDialog(QWidget* parent, Cancel cancel)
    : QFrame(parent), m_caption(new QLabel(QStringLiteral("Some Text"), this)), m_bar(new ProgressBarCtrl(this)) {
  setObjectName(QStringLiteral("progressDialog"));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(2);
  setAutoFillBackground(true);
  const DialogUnits units(fontMetrics());
  resize(units.size(220, 50));
  m_caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  units.place(*m_caption, 53, 13, 114, 11);
  m_bar->setObjectName(QStringLiteral("progressBar"));
  units.place(*m_bar, 15, 28, 189, 11);
  if (cancel == Cancel::Button) {
    // The bar ends at 28 + 11 = 39 units; the taller panel gives the button the room from 46 to
    // 60.
    resize(units.size(220, 68));
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    units.place(*m_cancel, 85, 46, 50, 14);
  }
}

ProgressDialog::~ProgressDialog() = default;

std::unique_ptr<ProgressDialog> ShowProgressDialog(QWidget* parent, int rangeMax, const QString& caption,
                                                   ProgressDialog::Cancel cancel) {
  auto dialog = std::make_unique<ProgressDialog>(parent, cancel);
  dialog->hide();
  const QRect around = parent != nullptr ? parent->rect() : QGuiApplication::primaryScreen()->availableGeometry();
  // A child is moved in its parent's coordinates, hence rect() above. In a parent of 800 by 600, a
  // panel of 400 by 100 has its centre at (199, 49) and goes to (399, 299) less that, which is
  // (200, 250).
  dialog->move(around.center() - dialog->rect().center());
  dialog->setEnabled(true);
  dialog->show();
  dialog->raise();
  if (parent != nullptr) {
    parent->repaint();
  }
  ProgressBarCtrl* bar = dialog->progressBar();
  // A rangeMax of zero or less makes the range empty, and the bar then stays empty.
  bar->setRange32(0, rangeMax);
  bar->setPosition(0);
  bar->setStep(1);
  dialog->captionLine()->setText(caption);
  // The text of a book is loaded with no event loop running: the dialog paints itself now,
  // panel and frame, caption and bar, or the parent's repaint would leave it out.
  dialog->repaint();
  return dialog;
}
