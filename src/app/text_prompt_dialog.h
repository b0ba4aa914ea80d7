#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;

// Asks for a line of text that a check must pass: OK with text the check refuses keeps the
// dialog open, says what it takes and selects the text for correcting it.
class TextPromptDialog : public QDialog {
  Q_OBJECT

 public:
  // What is wrong with the text, for the reader; empty when it will do.
  using TextCheck = std::function<QString(const QString& text)>;

  TextPromptDialog(QWidget* owner, const QString& caption, const QString& label, TextCheck check);

  QLineEdit& field() const { return *m_field; }
  // What the check said of the last text refused; hidden until then.
  QLabel& problemLabel() const { return *m_problem; }

  void accept() override;

 private:
  TextCheck m_check;
  QLineEdit* m_field;
  QLabel* m_problem;
};
