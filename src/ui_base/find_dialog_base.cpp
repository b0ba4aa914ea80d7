/*
 * Creates and wires the widgets of a find dialog but does no searching. A click on the default
 * button goes out as findNextClicked(), and the receiver then reads the text, case and direction
 * through the getters. Only the two direction buttons get a layout here.
 */
#include "ui_base/find_dialog_base.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

// The group is made before its radio buttons because it is their parent; members are initialised
// in the order the class declares them.
FindDialogBase::FindDialogBase(const Texts& texts, QWidget* parent)
    : QDialog(parent),
      m_label(new QLabel(texts.findWhat, this)),
      m_text(new QLineEdit(this)),
      m_matchCase(new QCheckBox(texts.matchCase, this)),
      m_direction(new QGroupBox(texts.direction, this)),
      m_up(new QRadioButton(texts.up, m_direction)),
      m_down(new QRadioButton(texts.down, m_direction)),
      m_findNext(new QPushButton(texts.findNext, this)),
      m_cancel(new QPushButton(texts.cancel, this)) {
  setWindowTitle(texts.title);
  setModal(false);
  m_text->setObjectName(QStringLiteral("findWhat"));
  m_matchCase->setObjectName(QStringLiteral("matchCase"));
  m_up->setObjectName(QStringLiteral("up"));
  m_down->setObjectName(QStringLiteral("down"));
  m_findNext->setObjectName(QStringLiteral("findNext"));
  m_cancel->setObjectName(QStringLiteral("cancel"));
  m_label->setBuddy(m_text);
  auto* directionLayout = new QHBoxLayout(m_direction);
  directionLayout->addWidget(m_up);
  directionLayout->addWidget(m_down);
  // Buttons with one parent exclude each other, so this also leaves Up unchecked.
  m_down->setChecked(true);

  m_findNext->setDefault(true);
  // As in the system's dialog: nothing to find, nothing to press.
  m_findNext->setEnabled(false);
  // textChanged also comes when code sets the text, so a field filled that way enables the button
  // too.
  connect(m_text, &QLineEdit::textChanged, this, [this](const QString& text) { m_findNext->setEnabled(!text.isEmpty()); });
  connect(m_findNext, &QPushButton::clicked, this, &FindDialogBase::findNextClicked);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void FindDialogBase::focusText() {
  m_text->selectAll();
  m_text->setFocus(Qt::OtherFocusReason);
}

void FindDialogBase::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  focusText();
}

// Below is preferred when the frame fits there or has at least as much room as above. On a screen
// of rows 0 to 999 with an area at 700 to 719, 280 rows are free below and 700 above: a frame 200
// high goes to 720, one 300 high to 400. The left edge stays.
void FindDialogBase::keepClearOf(const QRect& globalArea) {
  const QRect frame = frameGeometry();
  if (!frame.intersects(globalArea)) {
    return;
  }
  const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  const QRect room = shown != nullptr ? shown->availableGeometry() : QRect();
  const int above = globalArea.top() - room.top();
  const int below = room.bottom() - globalArea.bottom();
  // The frame's top left is where move() puts it.
  const int top = below >= frame.height() || below >= above ? globalArea.bottom() + 1
                                                            : globalArea.top() - frame.height();
  move(frame.left(), top);
}

QString FindDialogBase::findText() const { return m_text->text(); }

bool FindDialogBase::matchCase() const { return m_matchCase->isChecked(); }

bool FindDialogBase::searchDown() const { return m_down->isChecked(); }

FindDialogBase::Texts FindDialogBase::programTexts() {
  // The strings fill Texts by position, so they must keep the order of its fields.
  return {QStringLiteral("Найти"),       QStringLiteral("&Что:"),  QStringLiteral("С &учетом регистра"),
          QStringLiteral("Направление"), QStringLiteral("&Вверх"), QStringLiteral("В&низ"),
          QStringLiteral("&Найти далее"), QStringLiteral("Отмена")};
}
