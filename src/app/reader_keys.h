#pragma once

class CBookView;
class QMdiSubWindow;
class QWidget;

enum class TextSizeStep { Larger, Smaller, Default };

// What the reader's keys act on; the main window does each as its own command.
class ReaderKeyTarget {
 public:
  virtual void changeTextSize(TextSizeStep step) = 0;
  // The book list refuses, as it does to every close.
  virtual void closeActiveChild() = 0;
  virtual void toggleFullScreen() = 0;

 protected:
  ~ReaderKeyTarget() = default;
};

// The keys that readers on this desktop expect beside the program's own table, as shortcuts of
// window: Ctrl+F4 closes the active child window, F11 switches to and from full screen,
// Ctrl+plus, Ctrl+minus and Ctrl+0 (also on the keypad) make the book text larger, smaller or
// the chosen size.
void InstallReaderKeys(QWidget& window, ReaderKeyTarget& target);

// A child window's system menu claims the platform's close key (Ctrl+F4, or Ctrl+W on X11) for its
// Close item in every child at once, which leaves the key to none of them. The item gives up its
// keys and shows Ctrl+F4, which the main window's own key serves.
void HandOverCloseKey(QMdiSubWindow& child);

// Ctrl and the mouse wheel over a book view: one size step per notch, as the keys do.
void InstallTextSizeWheel(CBookView& view, ReaderKeyTarget& target);

// A character height in pixels one step along a ladder of sizes (held at either end of it); the
// Default step leaves it, the height to go back to being the view settings' own (the one
// chosen in the font dialog).
int SteppedTextHeight(int height, TextSizeStep step);
