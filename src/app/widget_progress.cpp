/*
 * Shows one progress dialog at a time: opening closes the previous one, and advancing without a
 * dialog does nothing. The watched pointer turns null when the dialog is destroyed from elsewhere,
 * so closing twice is harmless.
 */
#include "app/widget_progress.h"

#include "app/progress_bar_ctrl.h"
#include "app/progress_dialog.h"

#include <QPushButton>

#include <memory>

WidgetProgress::WidgetProgress(QWidget* parent) : m_parent(parent) {}

WidgetProgress::~WidgetProgress() { close(); }

ProgressDialog* WidgetProgress::dialog() const { return m_dialog.data(); }

void WidgetProgress::open(std::string_view caption, int low, int high) {
  close();
  std::unique_ptr<ProgressDialog> dialog =
      ShowProgressDialog(m_parent.data(), high, QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                         m_cancel ? ProgressDialog::Cancel::Button : ProgressDialog::Cancel::None);
  if (QPushButton* cancel = dialog->cancelButton()) {
    // m_cancel is looked up at the click, so a function set while the dialog is open is the one
    // that runs.
    QObject::connect(cancel, &QPushButton::clicked, cancel, [this] { m_cancel(); });
    cancel->setFocus();
  }
  // The dialog is created with the upper end alone; another lower end has to be set afterwards.
  if (low != 0) {
    dialog->progressBar()->setRange32(low, high);
    dialog->progressBar()->setPosition(low);
  }
  m_dialog = dialog.release();
}

void WidgetProgress::advance(int delta) {
  if (m_dialog) {
    m_dialog->progressBar()->deltaPos(delta);
  }
}

void WidgetProgress::close() { delete m_dialog.data(); }
