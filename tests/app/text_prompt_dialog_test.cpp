// The dialog that asks for a line of text a check must pass, as "Перейти к…" shows it.
#include "app/text_prompt_dialog.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The check given to the dialog: an empty result accepts the text, anything else is the reason for
// refusing it. "12a" is refused at the "a"; an empty text never enters the loop and needs the test
// at the end.
QString NeedsDigits(const QString& text) {
  for (const QChar c : text) {
    if (!c.isDigit()) {
      return QStringLiteral("Нужны цифры.");
    }
  }
  return text.isEmpty() ? QStringLiteral("Нужны цифры.") : QString();
}

void Type(QLineEdit& field, const QString& text) {
  // With everything selected, the first key replaces the old text instead of adding to it.
  field.selectAll();
  QTest::keyClicks(&field, text);
}

TEST(TextPromptDialog, ARefusedTextKeepsTheDialogOpenSaysWhatItTakesAndIsSelected) {
  TextPromptDialog dialog(nullptr, QStringLiteral("Перейти к…"), QStringLiteral("Строка:"), NeedsDigits);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_FALSE(dialog.problemLabel().isVisible()) << "nothing to say before a text is given";
  Type(dialog.field(), QStringLiteral("abc"));
  QTest::keyClick(&dialog.field(), Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible());
  // A QDialog's result is Rejected from the start, so this value alone does not tell an open
  // dialog from a cancelled one; the visibility checked above does.
  EXPECT_EQ(dialog.result(), QDialog::Rejected) << "not answered yet";
  EXPECT_TRUE(dialog.problemLabel().isVisible());
  EXPECT_EQ(dialog.problemLabel().text(), QStringLiteral("Нужны цифры."));
  EXPECT_EQ(dialog.field().selectedText(), QStringLiteral("abc")) << "ready to be typed over";
  EXPECT_TRUE(dialog.field().hasFocus());

  // OK refuses it as Enter does; the text typed over it is taken.
  QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible());
  // Typed without selecting first: the field ends up with "120" rather than "abc120" only if the
  // refusal through OK left "abc" selected again.
  QTest::keyClicks(&dialog.field(), QStringLiteral("120"));
  QTest::keyClick(&dialog.field(), Qt::Key_Return);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.field().text(), QStringLiteral("120"));
}

TEST(TextPromptDialog, EscapeCancelsWhateverTheText) {
  TextPromptDialog dialog(nullptr, QStringLiteral("Перейти к…"), QStringLiteral("Строка:"), NeedsDigits);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  Type(dialog.field(), QStringLiteral("abc"));
  QTest::keyClick(&dialog.field(), Qt::Key_Return);
  ASSERT_TRUE(dialog.isVisible());
  // Sent to the field, which has the text the check refuses; the key has to reach the dialog and
  // close it without asking the check.
  QTest::keyClick(&dialog.field(), Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
