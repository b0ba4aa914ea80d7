#include "view/find_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CFindDialog::CFindDialog(QWidget* parent)
    : QDialog(parent),
      m_what(new QLineEdit(this)),
      m_wholeWord(new QCheckBox(QStringLiteral("Match &whole word only"), this)),
      m_matchCase(new QCheckBox(QStringLiteral("Match &case"), this)),
      m_up(new QRadioButton(QStringLiteral("&Up"))),
      m_down(new QRadioButton(QStringLiteral("&Down"))),
      m_findNext(new QPushButton(QStringLiteral("&Find Next"), this)) {
  setWindowTitle(QStringLiteral("Find"));
  setModal(false);
  m_what->setObjectName(QStringLiteral("findWhat"));
  m_wholeWord->setObjectName(QStringLiteral("wholeWord"));
  m_matchCase->setObjectName(QStringLiteral("matchCase"));
  m_up->setObjectName(QStringLiteral("up"));
  m_down->setObjectName(QStringLiteral("down"));
  m_findNext->setObjectName(QStringLiteral("findNext"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancel"));

  auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
  label->setBuddy(m_what);
  auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
  auto* directionLayout = new QHBoxLayout(direction);
  directionLayout->addWidget(m_up);
  directionLayout->addWidget(m_down);
  m_down->setChecked(true);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(m_findNext);
  buttons->addWidget(cancel);
  buttons->addStretch();

  auto* grid = new QGridLayout(this);
  grid->addWidget(label, 0, 0);
  grid->addWidget(m_what, 0, 1, 1, 2);
  grid->addWidget(m_wholeWord, 1, 0, 1, 2);
  grid->addWidget(m_matchCase, 2, 0, 1, 2);
  grid->addWidget(direction, 1, 2, 2, 1);
  grid->addLayout(buttons, 0, 3, 3, 1);

  m_findNext->setDefault(true);
  m_findNext->setEnabled(false);
  connect(m_what, &QLineEdit::textChanged, this,
          [this](const QString& text) { m_findNext->setEnabled(!text.isEmpty()); });
  connect(m_findNext, &QPushButton::clicked, this,
          [this] { emit findRequested(what(), matchCase(), wholeWord(), down()); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CFindDialog::setSearch(const QString& what, bool matchCase, bool wholeWord, bool down) {
  m_what->setText(what);
  m_what->selectAll();
  m_matchCase->setChecked(matchCase);
  m_wholeWord->setChecked(wholeWord);
  (down ? m_down : m_up)->setChecked(true);
}

QString CFindDialog::what() const { return m_what->text(); }
bool CFindDialog::matchCase() const { return m_matchCase->isChecked(); }
bool CFindDialog::wholeWord() const { return m_wholeWord->isChecked(); }
bool CFindDialog::down() const { return m_down->isChecked(); }
