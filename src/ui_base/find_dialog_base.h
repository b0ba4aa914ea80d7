#pragma once

#include <QDialog>
#include <QRect>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What both modeless find dialogs are made of: the text to find, match case, the direction in a
// group, Find next (enabled only while there is a text, and the default button) and Cancel, which
// rejects. Each dialog gives the texts, adds what it has more and lays the widgets out.
class FindDialogBase : public QDialog {
  Q_OBJECT

 public:
  struct Texts {
    QString title;
    QString findWhat;
    QString matchCase;
    QString direction;
    QString up;
    QString down;
    QString findNext;
    QString cancel;
  };

  QString findText() const;
  bool matchCase() const;
  bool searchDown() const;

  QLineEdit* textField() const { return m_text; }
  QCheckBox* matchCaseBox() const { return m_matchCase; }
  QRadioButton* upButton() const { return m_up; }
  QRadioButton* downButton() const { return m_down; }
  QPushButton* findNextButton() const { return m_findNext; }

  // Moves the dialog off an area of the screen (what was found), above or below it, wherever
  // the screen has more room; it stays where it is when it covers nothing of the area.
  void keepClearOf(const QRect& globalArea);

 signals:
  void findNextClicked();

 protected:
  FindDialogBase(const Texts& texts, QWidget* parent);
  // The texts in the program's language, which both the book's and the book list's dialog show.
  static Texts programTexts();

  QLabel* findWhatLabel() const { return m_label; }
  QGroupBox* directionGroup() const { return m_direction; }
  QPushButton* cancelButton() const { return m_cancel; }

  // The field takes the focus with its text selected, whichever widget had it when the dialog
  // last closed: a reopened dialog takes the new text at once, and Enter finds it.
  void focusText();
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* m_label;
  QLineEdit* m_text;
  QCheckBox* m_matchCase;
  QGroupBox* m_direction;
  QRadioButton* m_up;
  QRadioButton* m_down;
  QPushButton* m_findNext;
  QPushButton* m_cancel;
};
