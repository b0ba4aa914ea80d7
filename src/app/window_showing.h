#pragma once

class QWidget;

// Shows a top-level window and sees that it stays shown while a window manager starts beside
// the program, as a session's autostart starts both: a window manager that takes over the
// screen while the window's map request is on its way may drop the request, and the window
// then exists but never appears. Until the window is first exposed (for a few seconds at most)
// it is mapped again whenever the screen's work area changes, which a starting window manager
// sets, and whenever a moment has gone by unexposed.
void ShowAndKeepShown(QWidget& window);
