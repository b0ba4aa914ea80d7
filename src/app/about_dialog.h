#pragma once

#include <QDialog>

// "О программе": the program's name and version, closed with its one button, the close box or Esc.
class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};
