#pragma once

#include "ui_base/find_dialog_base.h"

// The modeless find dialog of the book list, find only: the text (at most 127 characters), match
// case and the direction; there is no whole-word option. It reports Find Next and its own closing
// through notify() and deletes itself once closed.
class CBookListFindDialog : public FindDialogBase {
  Q_OBJECT

 public:
  static constexpr int kMaximumTextLength = 127;

  // flags: kFindDown and kFindMatchCase give the initial direction and case setting.
  CBookListFindDialog(const QString& findWhat, unsigned flags, QWidget* owner);

 signals:
  // kFindNext with the direction and case flags, or kFindDialogTerm once when it closes.
  void notify(unsigned flags);

 public slots:
  void done(int result) override;

 private:
  unsigned currentFlags() const;

  bool m_terminated = false;
};
