#include "app/main_frame.h"

#include "platform/drive_table.h"
#include "platform/settings_store.h"

#include <QMdiArea>

CMainFrame::CMainFrame(SettingsStore& settings) : m_settings(settings) {}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::LoadFrame() {
  setWindowTitle(QStringLiteral("Pagorin"));
  m_mdiArea = new QMdiArea(this);
  setCentralWidget(m_mdiArea);
  resize(900, 650);
  m_viewSettings.load(m_settings, DriveTable::fromSystem(m_settings));
  return true;
}
