#include "lists/book_list_find_dialog.h"

#include "lists/find_flags.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CBookListFindDialog::CBookListFindDialog(const QString& findWhat, unsigned flags, QWidget* owner)
    : QDialog(owner),
      m_text(new QLineEdit(this)),
      m_matchCase(new QCheckBox(QStringLiteral("С &учетом регистра"), this)),
      m_up(new QRadioButton(QStringLiteral("&Вверх"), this)),
      m_down(new QRadioButton(QStringLiteral("В&низ"), this)),
      m_findNext(new QPushButton(QStringLiteral("&Найти далее"), this)) {
  setWindowTitle(QStringLiteral("Найти"));
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);

  m_text->setMaxLength(kMaximumTextLength);
  m_text->setText(findWhat.left(kMaximumTextLength));
  m_matchCase->setChecked((flags & kFindMatchCase) != 0);
  ((flags & kFindDown) != 0 ? m_down : m_up)->setChecked(true);

  auto* label = new QLabel(QStringLiteral("&Что:"), this);
  label->setBuddy(m_text);
  auto* direction = new QGroupBox(QStringLiteral("Направление"), this);
  auto* directionLayout = new QHBoxLayout(direction);
  directionLayout->addWidget(m_up);
  directionLayout->addWidget(m_down);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);

  auto* layout = new QGridLayout(this);
  layout->addWidget(label, 0, 0);
  layout->addWidget(m_text, 0, 1);
  layout->addWidget(m_findNext, 0, 2);
  layout->addWidget(m_matchCase, 1, 0, 1, 2);
  layout->addWidget(cancel, 1, 2);
  layout->addWidget(direction, 2, 1);

  m_findNext->setDefault(true);
  // As in the system's dialog: nothing to find, nothing to press.
  m_findNext->setEnabled(!m_text->text().isEmpty());
  connect(m_text, &QLineEdit::textChanged, this,
          [this](const QString& text) { m_findNext->setEnabled(!text.isEmpty()); });
  connect(m_findNext, &QPushButton::clicked, this, [this] { emit notify(kFindNext | currentFlags()); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString CBookListFindDialog::GetFindString() const { return m_text->text(); }

bool CBookListFindDialog::SearchDown() const { return m_down->isChecked(); }

bool CBookListFindDialog::MatchCase() const { return m_matchCase->isChecked(); }

unsigned CBookListFindDialog::currentFlags() const {
  return (SearchDown() ? kFindDown : 0u) | (MatchCase() ? kFindMatchCase : 0u);
}

void CBookListFindDialog::done(int result) {
  // Cancel, Escape and the close box all end here.
  if (!m_terminated) {
    m_terminated = true;
    emit notify(kFindDialogTerm);
  }
  QDialog::done(result);
  close();
}
