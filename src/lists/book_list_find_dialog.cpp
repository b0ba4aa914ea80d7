/*
 * Lays out the find dialog, fills it from the given text and flags, and turns its buttons into
 * notify() signals. Each Find Next carries the direction and case settings as they stand at that
 * click; closing sends kFindDialogTerm.
 */
#include "lists/book_list_find_dialog.h"

#include "lists/find_flags.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

CBookListFindDialog::CBookListFindDialog(const QString& findWhat, unsigned flags, QWidget* owner)
    : FindDialogBase(programTexts(), owner) {
  setAttribute(Qt::WA_DeleteOnClose);

  textField()->setMaxLength(kMaximumTextLength);
  textField()->setText(findWhat.left(kMaximumTextLength));
  matchCaseBox()->setChecked((flags & kFindMatchCase) != 0);
  ((flags & kFindDown) != 0 ? downButton() : upButton())->setChecked(true);

  auto* layout = new QGridLayout(this);
  layout->addWidget(findWhatLabel(), 0, 0);
  layout->addWidget(textField(), 0, 1);
  layout->addWidget(findNextButton(), 0, 2);
  layout->addWidget(matchCaseBox(), 1, 0, 1, 2);
  layout->addWidget(cancelButton(), 1, 2);
  layout->addWidget(directionGroup(), 2, 1);

  connect(this, &FindDialogBase::findNextClicked, this, [this] { emit notify(kFindNext | currentFlags()); });
}

unsigned CBookListFindDialog::currentFlags() const {
  return (searchDown() ? kFindDown : 0u) | (matchCase() ? kFindMatchCase : 0u);
}

void CBookListFindDialog::done(int result) {
  // Cancel, Escape and the close box all end here.
  if (!m_terminated) {
    // Set before the signal goes out, so that a done() entered again, by a receiver or through the
    // close() below, does not report the end twice.
    m_terminated = true;
    emit notify(kFindDialogTerm);
  }
  QDialog::done(result);
  close();
}
