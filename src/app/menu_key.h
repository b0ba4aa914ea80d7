#pragma once

class QMainWindow;

// F10 opens the window's first menu, as on the other desktops, wherever the focus is in the
// window; the arrow keys then go along the menu bar.
void InstallMenuKey(QMainWindow& window);
