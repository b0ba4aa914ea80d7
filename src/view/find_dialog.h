#pragma once

#include "ui_base/find_dialog_base.h"

// The modeless find dialog of a book view: what to find, whole word, match case and the
// direction. It stays open after each find until the user cancels it.
class CFindDialog : public FindDialogBase {
  Q_OBJECT

 public:
  explicit CFindDialog(QWidget* parent);

  // Fills the fields before the dialog shows.
  void setSearch(const QString& what, bool matchCase, bool wholeWord, bool down);

  bool wholeWord() const;

 signals:
  void findRequested(const QString& what, bool matchCase, bool wholeWord, bool down);

 private:
  QCheckBox* m_wholeWord;
};
