/*
 * Builds the find dialog from the base class's widgets and a whole-word box of its own, and turns
 * its find-next click into one findRequested signal that carries the four choices as they stand at
 * that moment.
 */
#include "view/find_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CFindDialog::CFindDialog(QWidget* parent)
    : FindDialogBase(programTexts(), parent),
      m_wholeWord(new QCheckBox(QStringLiteral("&Только слово целиком"), this)) {
  m_wholeWord->setObjectName(QStringLiteral("wholeWord"));
  // Each call links one pair, so both are needed to put the box between the text field and match
  // case.
  setTabOrder(textField(), m_wholeWord);
  setTabOrder(m_wholeWord, matchCaseBox());

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(findNextButton());
  buttons->addWidget(cancelButton());
  buttons->addStretch();

  auto* grid = new QGridLayout(this);
  grid->addWidget(findWhatLabel(), 0, 0);
  grid->addWidget(textField(), 0, 1, 1, 2);
  grid->addWidget(m_wholeWord, 1, 0, 1, 2);
  grid->addWidget(matchCaseBox(), 2, 0, 1, 2);
  // Spans rows 1 and 2, beside both check boxes.
  grid->addWidget(directionGroup(), 1, 2, 2, 1);
  grid->addLayout(buttons, 0, 3, 3, 1);

  connect(this, &FindDialogBase::findNextClicked, this,
          [this] { emit findRequested(findText(), matchCase(), wholeWord(), searchDown()); });
}

void CFindDialog::setSearch(const QString& what, bool matchCase, bool wholeWord, bool down) {
  textField()->setText(what);
  focusText();
  matchCaseBox()->setChecked(matchCase);
  m_wholeWord->setChecked(wholeWord);
  (down ? downButton() : upButton())->setChecked(true);
}

bool CFindDialog::wholeWord() const { return m_wholeWord->isChecked(); }
