#pragma once

#include "platform/progress.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class ProgressDialog;
class ProgressBarCtrl;

// The progress of a core operation shown as a progress dialog in the window that started it.
class WidgetProgress final : public ProgressSeam {
 public:
  explicit WidgetProgress(QWidget* parent);
  ~WidgetProgress() override;

  void open(std::string_view caption, int low, int high) override;
  void advance(int delta) override;
  void close() override;

  ProgressDialog* dialog() const { return m_dialog.get(); }

 private:
  QPointer<QWidget> m_parent;
  std::unique_ptr<ProgressDialog> m_dialog;
  ProgressBarCtrl* m_bar = nullptr;
};
