#pragma once

#include "app/view_settings.h"

#include <QMainWindow>

class QMdiArea;
class SettingsStore;

// The main window: an MDI area that holds the book list, the history and one window per book.
class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  explicit CMainFrame(SettingsStore& settings);
  ~CMainFrame() override;

  // Builds the window and, as its last step, loads the view settings. False when it fails.
  bool LoadFrame();

  const ViewSettings& viewSettings() const { return m_viewSettings; }
  ViewSettings& viewSettings() { return m_viewSettings; }
  QMdiArea* mdiArea() const { return m_mdiArea; }
  SettingsStore& settings() const { return m_settings; }

 private:
  SettingsStore& m_settings;
  QMdiArea* m_mdiArea = nullptr;
  ViewSettings m_viewSettings;
};
