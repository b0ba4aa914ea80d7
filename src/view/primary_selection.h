#pragma once

#include <QObject>
#include <QString>

// A book's text as other programs on this desktop take it from the clipboard or PRIMARY: lines
// end in LF, so the DOS CR LF and a lone CR both become LF.
QString ClipboardText(QString text);

class CBookView;

// Offers what is selected in a book view as the X11 PRIMARY selection, as every text view on
// this desktop does, so that a middle click pastes it into another program. The clipboard proper
// is left to Copy. Set at most once per turn of the event loop, not at every step of a drag;
// an empty selection leaves PRIMARY as it was. Where the system has no such selection nothing
// happens.
class PrimarySelection : public QObject {
  Q_OBJECT

 public:
  explicit PrimarySelection(CBookView& view);

 private:
  void publish();

  CBookView& m_view;
  bool m_pending = false;
};
