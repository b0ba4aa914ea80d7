#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C in a terminal) become a request to close
// the main window, handled in the event loop like a click on its close box, so that every open
// book still reports where the reader stopped.
class TerminationRequest : public QObject {
  Q_OBJECT

 public:
  explicit TerminationRequest(QObject* parent = nullptr);
  ~TerminationRequest() override;

 signals:
  void requested();

 private:
  void onSignalled();

  QSocketNotifier* m_notifier = nullptr;
};
