/*
 * Restores window places from the settings, follows them while the program runs and writes them
 * back on request. The constructor loads the child sizes and the maximised flag into memory;
 * placing a child uses them, tags the window with its kind and installs the event filter, which
 * keeps them current from then on. The main window is not followed: its place is read from the
 * settings when it is placed and from the widget itself when saving.
 */
#include "app/window_memory.h"

#include "app/window_geometry.h"
#include "platform/settings_store.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <string>

namespace {

struct SizeKeys {
  WindowIconId kind;
  const char* width;
  const char* height;
};

constexpr SizeKeys kChildKeys[] = {
    {WindowIconId::BookList, "BookListWidth", "BookListHeight"},
    {WindowIconId::History, "HistoryWidth", "HistoryHeight"},
    {WindowIconId::BookView, "BookWidth", "BookHeight"},
};

// Set on each placed child and read back in the event filter. A window without it reads as 0,
// which is MainFrame, and so is taken for neither a list nor a book.
constexpr const char* kKindProperty = "windowMemoryKind";
constexpr const char* kBooksMaximizedKey = "BookMaximized";

// Before the window manager has framed the window its frame is unknown: a title bar is the most
// that the screen must leave room for.
QMargins FrameOf(const QWidget& window) {
  const QRect outer = window.frameGeometry();
  const QRect inner = window.geometry();
  if (outer != inner) {
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
  }
  return {0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0};
}

}  // namespace

int CascadeStep(const QMdiSubWindow& child) {
  return child.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &child);
}

WindowMemory::WindowMemory(SettingsStore& settings, QObject* parent) : QObject(parent), m_settings(settings) {
  for (const SizeKeys& keys : kChildKeys) {
    const QSize size(m_settings.readInt(kSection, keys.width, 0), m_settings.readInt(kSection, keys.height, 0));
    // A missing or unusable size is left out of the map, so that placeChild falls back to its
    // default for the kind.
    if (size.width() > 0 && size.height() > 0) {
      m_sizes[keys.kind] = size;
    }
  }
  m_booksMaximized = m_settings.readInt(kSection, kBooksMaximizedKey, 0) != 0;
}

WindowMemory::~WindowMemory() = default;

void WindowMemory::placeMainWindow(QWidget& window) const {
  const QRect stored(m_settings.readInt(kSection, "Left", 0), m_settings.readInt(kSection, "Top", 0),
                     m_settings.readInt(kSection, "Width", 0), m_settings.readInt(kSection, "Height", 0));
  const bool known = stored.width() > 0 && stored.height() > 0;
  // The screen is picked by the middle of the stored rectangle. If that point is on no screen now,
  // the primary one is used and FitInside moves the window onto it.
  QScreen* screen = known ? QGuiApplication::screenAt(stored.center()) : nullptr;
  if (screen == nullptr) {
    screen = QGuiApplication::primaryScreen();
  }
  const QRect area = screen->availableGeometry();
  window.setGeometry(FitInside(known ? stored : FirstStartPlace(area), FrameOf(window), area));
  if (known && m_settings.readInt(kSection, "Maximized", 0) != 0) {
    // Set after the geometry, so that the window has a normal size to return to when it is
    // restored.
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
  }
}

void WindowMemory::placeChild(QMdiArea& area, QMdiSubWindow& child, WindowIconId kind, const QMdiSubWindow* bookList) {
  const QSize room = area.viewport()->size();
  const int step = CascadeStep(child);
  QSize size;
  QPoint place(0, 0);
  const auto last = m_sizes.find(kind);
  if (kind == WindowIconId::BookList) {
    size = last != m_sizes.end() ? last->second.boundedTo(room) : room;
  } else {
    size = last != m_sizes.end() ? last->second.boundedTo(room)
                                 : NewChildSize(room, bookList != nullptr ? bookList->size() : QSize(), step);
    int others = 0;
    for (const QMdiSubWindow* window : area.subWindowList()) {
      if (window != &child && window->isVisible() && !window->isMinimized()) {
        // The number of other windows in view is the cascade index, the book list included: with
        // two of them and a step of 20 the new window goes to (40, 40), if there is room.
        ++others;
      }
    }
    place = CascadePlace(others, step, size, room);
  }
  child.setGeometry(QRect(place, size));
  // The kind must be set before the filter is installed, because the filter files sizes under it.
  child.setProperty(kKindProperty, static_cast<int>(kind));
  if (kind == WindowIconId::BookView && m_booksMaximized) {
    child.setWindowState(child.windowState() | Qt::WindowMaximized);
  }
  // The viewport needs the filter just once per area, however many lists are placed in it.
  if (kind == WindowIconId::BookList && m_area != &area) {
    m_area = &area;
    area.viewport()->installEventFilter(this);
  }
  child.installEventFilter(this);
}

bool WindowMemory::eventFilter(QObject* watched, QEvent* event) {
  // Only a list that exactly filled the old area follows the new one. When the area goes from 800
  // x 600 to 1000 x 700, a list of 800 x 600 at the top left is enlarged, while one of 700 x 600
  // keeps the size it was given.
  if (event->type() == QEvent::Resize && m_area != nullptr && watched == m_area->viewport()) {
    const auto* resize = static_cast<const QResizeEvent*>(event);
    // The search window opens as the book list does, and fills the area as well.
    for (QMdiSubWindow* list : m_area->subWindowList()) {
      if (static_cast<WindowIconId>(list->property(kKindProperty).toInt()) == WindowIconId::BookList &&
          list->geometry() == QRect(QPoint(0, 0), resize->oldSize()) && !list->isMinimized() && !list->isMaximized()) {
        list->resize(resize->size());
      }
    }
  }
  if (event->type() == QEvent::WindowStateChange) {
    const auto* child = qobject_cast<QMdiSubWindow*>(watched);
    // Minimising a book says nothing about how it was last read, so the flag keeps its value.
    if (child != nullptr && !child->isMinimized() &&
        static_cast<WindowIconId>(child->property(kKindProperty).toInt()) == WindowIconId::BookView) {
      m_booksMaximized = child->isMaximized();
    }
  }
  if (event->type() == QEvent::Resize) {
    const auto* child = qobject_cast<QMdiSubWindow*>(watched);
    // The size of a minimised, maximised or full-screen window is not one to reopen at, and a
    // hidden window's is not yet seen by the reader.
    if (child != nullptr && child->isVisible() && !child->isMinimized() && !child->isMaximized() &&
        !child->isFullScreen()) {
      m_sizes[static_cast<WindowIconId>(child->property(kKindProperty).toInt())] = child->size();
    }
  }
  return QObject::eventFilter(watched, event);
}

std::optional<QSize> WindowMemory::lastSize(WindowIconId kind) const {
  const auto found = m_sizes.find(kind);
  return found != m_sizes.end() ? std::optional<QSize>(found->second) : std::nullopt;
}

void WindowMemory::save(const QWidget& mainWindow) {
  // The window places are one change: stored together or not at all.
  SettingsBatch changes;
  // For a maximised window this is the rectangle it would return to, not the one it fills. When it
  // is empty, the stored place is not touched.
  const QRect normal = mainWindow.normalGeometry();
  if (normal.width() > 0 && normal.height() > 0) {
    changes.setInt(kSection, "Left", normal.x());
    changes.setInt(kSection, "Top", normal.y());
    changes.setInt(kSection, "Width", normal.width());
    changes.setInt(kSection, "Height", normal.height());
  }
  changes.setInt(kSection, "Maximized", (mainWindow.windowState() & Qt::WindowMaximized) != 0 ? 1 : 0);
  changes.setInt(kSection, kBooksMaximizedKey, m_booksMaximized ? 1 : 0);
  for (const SizeKeys& keys : kChildKeys) {
    // A kind without a known size writes nothing, so its default still applies next time.
    if (const auto size = lastSize(keys.kind)) {
      changes.setInt(kSection, keys.width, size->width());
      changes.setInt(kSection, keys.height, size->height());
    }
  }
  m_settings.write(changes);
}
