#pragma once

#include "platform/progress.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ProgressDialog;

// The progress of a core operation shown as a progress dialog in the window that started it.
class WidgetProgress final : public ProgressSeam {
 public:
  explicit WidgetProgress(QWidget* parent);
  ~WidgetProgress() override;

  // The dialogs opened from now on have a Cancel button that runs this.
  void setCancel(std::function<void()> cancel) { m_cancel = std::move(cancel); }

  void open(std::string_view caption, int low, int high) override;
  void advance(int delta) override;
  void close() override;

  ProgressDialog* dialog() const;

 private:
  QPointer<QWidget> m_parent;
  std::function<void()> m_cancel;
  // Watched rather than owned: a parent window destroyed first takes its dialog with it.
  QPointer<ProgressDialog> m_dialog;
};
