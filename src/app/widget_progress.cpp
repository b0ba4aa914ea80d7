#include "app/widget_progress.h"

#include "app/progress_bar_ctrl.h"
#include "app/progress_dialog.h"

WidgetProgress::WidgetProgress(QWidget* parent) : m_parent(parent) {}

WidgetProgress::~WidgetProgress() { close(); }

void WidgetProgress::open(std::string_view caption, int low, int high) {
  close();
  ShowProgressDialog(m_parent.data(), high, QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                     m_dialog, m_bar);
  if (low != 0) {
    m_bar->SetRange32(low, high);
    m_bar->SetPos(low);
  }
}

void WidgetProgress::advance(int delta) {
  if (m_bar != nullptr) {
    m_bar->DeltaPos(delta);
  }
}

void WidgetProgress::close() {
  m_bar = nullptr;
  m_dialog.reset();
}
