#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The modeless find dialog of a book view: what to find, whole word, match case and the
// direction. It stays open after each find until the user cancels it.
class CFindDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CFindDialog(QWidget* parent);

  // Fills the fields before the dialog shows.
  void setSearch(const QString& what, bool matchCase, bool wholeWord, bool down);

  QString what() const;
  bool matchCase() const;
  bool wholeWord() const;
  bool down() const;

 signals:
  void findRequested(const QString& what, bool matchCase, bool wholeWord, bool down);

 private:
  QLineEdit* m_what;
  QCheckBox* m_wholeWord;
  QCheckBox* m_matchCase;
  QRadioButton* m_up;
  QRadioButton* m_down;
  QPushButton* m_findNext;
};
