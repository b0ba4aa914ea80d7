#pragma once

class CBookView;
class CMainFrame;
class QMdiSubWindow;

// The keys that readers on this desktop expect beside the program's own table: Ctrl+F4 closes
// the active child window (the book list refuses, as it does to every close), F11 switches the
// main window to and from full screen, Ctrl+plus, Ctrl+minus and Ctrl+0 (also on the keypad)
// make the book text larger, smaller or the default size in every open book, stored as the Font
// command stores it.
void InstallReaderKeys(CMainFrame& frame);

// A child window's system menu claims the platform's close key (Ctrl+F4, or Ctrl+W on X11) for its
// Close item in every child at once, which leaves the key to none of them. The item gives up its
// keys and shows Ctrl+F4, which the main window's own key serves.
void HandOverCloseKey(QMdiSubWindow& child);

// Ctrl and the mouse wheel over a book view: one size step per notch, as the keys do.
void InstallTextSizeWheel(CBookView& view, CMainFrame& frame);

enum class TextSizeStep { Larger, Smaller, Default };

// A character height in pixels one step along a ladder of sizes (held at either end of it); the
// Default step leaves it, the default height being the view settings' own.
int SteppedTextHeight(int height, TextSizeStep step);
