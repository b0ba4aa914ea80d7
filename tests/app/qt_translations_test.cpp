/*
 * Checks that Qt's own texts come out in Russian while a CReaderApp exists, under each of three
 * default locales, and that both find dialogs show no Latin letter. The helpers build a new widget
 * at each call, so the text they return reflects the translators installed at that moment. One
 * test can therefore compare the same button before, during and after the life of the application
 * object. The other two tests create no CReaderApp: one calls the loader directly, the other reads
 * the dialogs' widgets.
 */
#include "app/qt_translations.h"
#include "app/reader_app.h"
#include "lists/book_list_find_dialog.h"
#include "view/find_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QRadioButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLocale>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>

namespace {

QString CancelButtonText() {
  QDialogButtonBox box(QDialogButtonBox::Cancel);
  return box.button(QDialogButtonBox::Cancel)->text();
}

QStringList SystemMenuTexts() {
  QMdiSubWindow child;
  QStringList texts;
  for (const QAction* action : child.systemMenu()->actions()) {
    texts << action->text();
  }
  return texts;
}

// The parameter is the default locale, while the expected texts stay the same for each value: the
// language must not follow the locale.
class QtTranslations : public ::testing::TestWithParam<QLocale::Language> {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(GetParam())); }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(QtTranslations, TheApplicationsStandardButtonsAndMenusSpeakRussian) {
  ASSERT_EQ(CancelButtonText(), QStringLiteral("Cancel")) << "no translation before the program starts";
  {
    int argc = 1;
    char name[] = "pagorin";
    char* argv[] = {name, nullptr};
    CReaderApp app(argc, argv);
    EXPECT_EQ(CancelButtonText(), QStringLiteral("Отмена"));
    EXPECT_TRUE(SystemMenuTexts().contains(QStringLiteral("&Закрыть"))) << SystemMenuTexts().join(u", ").toStdString();
    // translate() gives back the source text when no translator has an entry, so a missing one
    // would show as "Sample".
    EXPECT_EQ(QCoreApplication::translate("QFontDialog", "Sample"), QStringLiteral("Пример"));
  }
  EXPECT_EQ(CancelButtonText(), QStringLiteral("Cancel")) << "the translation goes with the program";
}

INSTANTIATE_TEST_SUITE_P(UnderEveryLocale, QtTranslations,
                         ::testing::Values(QLocale::Russian, QLocale::English, QLocale::German));

TEST(LoadQtTranslations, FindsQtsRussianTextsThroughQtsOwnTranslationsFolder) {
  const std::unique_ptr<QTranslator> translator = LoadQtTranslations();
  ASSERT_NE(translator, nullptr) << "qtbase_ru.qm is missing: install qt6-translations-l10n";
  EXPECT_TRUE(translator->language().startsWith(QStringLiteral("ru"))) << translator->language().toStdString();
  EXPECT_TRUE(translator->filePath().endsWith(QStringLiteral("qtbase_ru.qm")));
}

}  // namespace

namespace {

// Every text that the two find dialogs show, title included, is in the program's language: no
// Latin letter in any of them.
TEST(OneLanguage, BothFindDialogsSpeakRussian) {
  CFindDialog book(nullptr);
  CBookListFindDialog list(QString(), 0, nullptr);
  const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
  for (const QWidget* dialog : {static_cast<const QWidget*>(&book), static_cast<const QWidget*>(&list)}) {
    QStringList texts{dialog->windowTitle()};
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
      texts << button->text();
    }
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
      texts << label->text();
    }
    for (const QGroupBox* group : dialog->findChildren<QGroupBox*>()) {
      texts << group->title();
    }
    // Guards against loops that find nothing: besides the title, at least seven texts must come
    // from the buttons, labels and group boxes.
    EXPECT_GE(texts.size(), 8) << dialog->metaObject()->className();
    for (const QString& text : texts) {
      // An empty text holds no Latin letter and would pass the check below, so it is refused
      // separately.
      EXPECT_FALSE(text.isEmpty()) << dialog->metaObject()->className();
      EXPECT_FALSE(text.contains(latin)) << dialog->metaObject()->className() << ": " << text.toStdString();
    }
  }
}

}  // namespace
