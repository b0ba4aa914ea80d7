/*
 * Builds a one-line input dialog and puts the caller's check between the OK button and the closing
 * of the dialog. The problem label starts hidden and appears with the first refusal.
 */
#include "app/text_prompt_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TextPromptDialog::TextPromptDialog(QWidget* owner, const QString& caption, const QString& label, TextCheck check)
    : QDialog(owner), m_check(std::move(check)), m_field(new QLineEdit(this)), m_problem(new QLabel(this)) {
  setWindowTitle(caption);
  auto* prompt = new QLabel(label, this);
  prompt->setBuddy(m_field);
  m_field->setMinimumWidth(m_field->fontMetrics().averageCharWidth() * 50);
  m_problem->setObjectName(QStringLiteral("problem"));
  m_problem->setWordWrap(true);
  m_problem->hide();
  QPalette warning = m_problem->palette();
  warning.setColor(QPalette::WindowText, Qt::darkRed);
  m_problem->setPalette(warning);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // OK leads to the override below, not straight to QDialog::accept, so the check can't be
  // bypassed by the button.
  connect(buttons, &QDialogButtonBox::accepted, this, &TextPromptDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TextPromptDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt);
  layout->addWidget(m_field);
  layout->addWidget(m_problem);
  layout->addWidget(buttons);
  // The fixed size follows the layout's size hint, so the dialog grows by itself when the problem
  // label is shown.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TextPromptDialog::accept() {
  // An empty check function lets any text through.
  const QString problem = m_check ? m_check(m_field->text()) : QString();
  if (problem.isEmpty()) {
    QDialog::accept();
    return;
  }
  m_problem->setText(problem);
  m_problem->show();
  m_field->selectAll();
  m_field->setFocus();
  QApplication::beep();
}
