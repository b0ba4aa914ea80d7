#pragma once

class CMainFrame;
class QMdiSubWindow;

// The real list windows of the Book list and History commands, over the frame's settings,
// reading history and book table.
QMdiSubWindow* MakeBookListWindow(CMainFrame& frame);
QMdiSubWindow* MakeHistoryWindow(CMainFrame& frame);

// Reads the catalogue "textsr.dbf" of the current folder (its name in any case) into the frame's
// book table and fills the book list window with it, the messages and the progress shown in that
// window; when it is not there, the CD drive dialog leads to the disc (OpenLibraryCatalogue).
void LoadBookListWindow(CMainFrame& frame, QMdiSubWindow& window);
