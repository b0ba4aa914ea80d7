#pragma once

#include <QFrame>

#include <memory>

class QLabel;
class QPushButton;
class ProgressBarCtrl;

// A small panel with a caption line and a progress bar that shows inside the window whose long
// operation it follows: a child of that window, not a window of its own. An operation that runs
// beside the event loop can be abandoned: its dialog has a Cancel button below the bar.
class ProgressDialog : public QFrame {
  Q_OBJECT

 public:
  enum class Cancel { None, Button };

  explicit ProgressDialog(QWidget* parent, Cancel cancel = Cancel::None);
  ~ProgressDialog() override;

  QLabel* captionLine() const { return m_caption; }
  ProgressBarCtrl* progressBar() const { return m_bar; }
  // "Отмена", or nullptr.
  QPushButton* cancelButton() const { return m_cancel; }

 private:
  QLabel* m_caption;
  ProgressBarCtrl* m_bar;
  QPushButton* m_cancel = nullptr;
};

// Creates the dialog in parent, centred on it, with the bar from 0 to rangeMax at 0 (step 1)
// and the caption line set; the parent is repainted at once. The caller advances the bar
// (progressBar()) and destroys the dialog when its work ends.
std::unique_ptr<ProgressDialog> ShowProgressDialog(QWidget* parent, int rangeMax, const QString& caption,
                                                   ProgressDialog::Cancel cancel = ProgressDialog::Cancel::None);
