/*
 * Binds F10 to an action on the main window that opens the first usable popup of its menu bar.
 */
#include "app/menu_key.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>

void InstallMenuKey(QMainWindow& window) {
  auto* action = new QAction(&window);
  action->setObjectName(QStringLiteral("menuKey"));
  action->setShortcut(QKeySequence(Qt::Key_F10));
  action->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(action, &QAction::triggered, &window, [&window] {
    QMenuBar* bar = window.menuBar();
    // The popups are looked through at each press, so one hidden or disabled by then is passed
    // over.
    for (QAction* menu : bar->actions()) {
      if (menu->isVisible() && menu->isEnabled() && !menu->isSeparator()) {
        bar->setActiveAction(menu);
        return;
      }
    }
  });
  window.addAction(action);
}
