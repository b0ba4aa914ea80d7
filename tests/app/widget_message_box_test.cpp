/*
 * Checks the message box seam against real QMessageBox windows. Each test first registers a
 * handler with WhenModal, since show() blocks until the box is closed; the handler notes what the
 * box looks like and presses a button, and the test then compares the notes and the returned
 * answer.
 */
#include "app/widget_message_box.h"
#include "modal_driver.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

enum class Press { Ok, Cancel, Escape };

// One call of show() with the button to press. The owner decides the expected parent, and
// buttonCount how many buttons the box may have.
struct BoxCase {
  MessageButtons buttons;
  MessageOwner owner;
  Press press;
  MessageAnswer expected;
  int buttonCount;
};

TEST(WidgetMessageBox, ShowsARealBoxOwnedAsAskedAndGivesThePressedButton) {
  const std::vector<BoxCase> cases = {
      {MessageButtons::Ok, MessageOwner::Window, Press::Ok, MessageAnswer::Ok, 1},
      {MessageButtons::Ok, MessageOwner::None, Press::Escape, MessageAnswer::Ok, 1},
      {MessageButtons::OkCancel, MessageOwner::Window, Press::Ok, MessageAnswer::Ok, 2},
      {MessageButtons::OkCancel, MessageOwner::Window, Press::Cancel, MessageAnswer::Cancel, 2},
      {MessageButtons::OkCancel, MessageOwner::None, Press::Escape, MessageAnswer::Cancel, 2},
  };
  QWidget owner;
  owner.show();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const BoxCase& c = cases[i];
    QString seenText;
    QString seenCaption;
    // Starts as the wrong value for a box without an owner, so that the null expected there has to
    // come from the box itself. The -1 below likewise matches no case.
    QWidget* seenParent = &owner;
    qsizetype seenButtons = -1;
    WhenModal<QMessageBox>([&](QMessageBox& box) {
      seenText = box.text();
      seenCaption = box.windowTitle();
      seenParent = box.parentWidget();
      seenButtons = box.buttons().size();
      if (c.press == Press::Escape) {
        // With OK as the only button, Escape answers Ok; with a Cancel button beside it, it
        // answers Cancel.
        QTest::keyClick(&box, Qt::Key_Escape);
      } else {
        box.button(c.press == Press::Ok ? QMessageBox::Ok : QMessageBox::Cancel)->click();
      }
    });
    WidgetMessageBox seam(&owner);
    const MessageAnswer answer = seam.show("Вставьте диск 2", "Смените Диск", c.buttons, c.owner);
    EXPECT_EQ(answer, c.expected) << "case " << i;
    EXPECT_EQ(seenText, QStringLiteral("Вставьте диск 2")) << "case " << i;
    EXPECT_EQ(seenCaption, QStringLiteral("Смените Диск")) << "case " << i;
    EXPECT_EQ(seenParent, c.owner == MessageOwner::Window ? &owner : nullptr) << "case " << i;
    EXPECT_EQ(seenButtons, c.buttonCount) << "case " << i;
  }
}

TEST(WidgetMessageBox, ShowsMarkupInTheTextAsItIs) {
  // Starts as Qt's default, under which the <b> tags could be taken for markup, so PlainText can
  // only have been set by the seam.
  Qt::TextFormat format = Qt::AutoText;
  WhenModal<QMessageBox>([&](QMessageBox& box) {
    format = box.textFormat();
    box.button(QMessageBox::Ok)->click();
  });
  WidgetMessageBox seam(nullptr);
  seam.show("Illegal Type: <b>роман</b>", "Base Error", MessageButtons::Ok, MessageOwner::None);
  EXPECT_EQ(format, Qt::PlainText);
}

}  // namespace
