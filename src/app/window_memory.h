#pragma once

#include "app/window_icons.h"

#include <QObject>
#include <QMdiArea>
#include <QPointer>
#include <QSize>

#include <map>
#include <optional>
#include <string_view>

class QMdiArea;
class QMdiSubWindow;
class QWidget;
class SettingsStore;

// How far a cascade steps down and to the right from one child window to the next: its title bar.
int CascadeStep(const QMdiSubWindow& child);

// Where the windows open and how large: the main window where it was last closed, fitted to the
// screen's available area (80 % of it the first time); the book list filling the MDI area, the
// history and the books cascaded at a size that shows a full page; and every kind of child window
// at its last size once the reader has given it one; a book opens maximised while the reader
// last left a book maximised (normal again once a book is made normal). Kept in the settings
// section "Window",
// read when the frame is built and written when the main window closes.
class WindowMemory : public QObject {
  Q_OBJECT

 public:
  static constexpr std::string_view kSection = "Window";

  explicit WindowMemory(SettingsStore& settings, QObject* parent = nullptr);
  ~WindowMemory() override;

  // Before the main window is first shown.
  void placeMainWindow(QWidget& window) const;
  // A child window just added to the area and not yet shown: its size and place. From then on
  // its size is followed, while it is neither minimised nor maximised.
  void placeChild(QMdiArea& area, QMdiSubWindow& child, WindowIconId kind, const QMdiSubWindow* bookList);
  // The main window's place and state, and each kind's last size.
  void save(const QWidget& mainWindow);

  std::optional<QSize> lastSize(WindowIconId kind) const;
  bool booksMaximized() const { return m_booksMaximized; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SettingsStore& m_settings;
  std::map<WindowIconId, QSize> m_sizes;
  bool m_booksMaximized = false;
  // The area whose lists follow its size while they fill it: a main window restored maximised
  // gets its size from the window manager only after the book list was made for its normal size.
  QPointer<QMdiArea> m_area;
};
