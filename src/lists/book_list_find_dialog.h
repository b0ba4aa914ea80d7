#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The modeless find dialog, find only: the text (at most 127 characters), match case and the
// direction; there is no whole-word option. It reports Find Next and its own closing through
// notify() and deletes itself once closed.
class CBookListFindDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaximumTextLength = 127;

  // flags: kFindDown and kFindMatchCase give the initial direction and case setting.
  CBookListFindDialog(const QString& findWhat, unsigned flags, QWidget* owner);

  QString GetFindString() const;
  bool SearchDown() const;
  bool MatchCase() const;

  QLineEdit* textField() const { return m_text; }
  QCheckBox* matchCaseBox() const { return m_matchCase; }
  QRadioButton* upButton() const { return m_up; }
  QRadioButton* downButton() const { return m_down; }
  QPushButton* findNextButton() const { return m_findNext; }

 signals:
  // kFindNext with the direction and case flags, or kFindDialogTerm once when it closes.
  void notify(unsigned flags);

 public slots:
  void done(int result) override;

 private:
  unsigned currentFlags() const;

  QLineEdit* m_text;
  QCheckBox* m_matchCase;
  QRadioButton* m_up;
  QRadioButton* m_down;
  QPushButton* m_findNext;
  bool m_terminated = false;
};
