#include "app/window_showing.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace {

constexpr int kCheckMilliseconds = 250;
// An unexposed window is mapped again after this long; a window manager that maps it at all
// does so well within it.
constexpr qint64 kRemapMilliseconds = 1000;
constexpr qint64 kWatchMilliseconds = 8000;

bool Exposed(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle != nullptr && handle->isExposed();
}

void Remap(QWidget& window) {
  // A window that is shown to Qt stays so; only the request to map it is made again.
  window.hide();
  window.show();
}

}  // namespace

void ShowAndKeepShown(QWidget& window) {
  window.show();
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
    return;
  }
  auto* timer = new QTimer(&window);
  timer->setInterval(kCheckMilliseconds);
  auto started = std::make_shared<QElapsedTimer>();
  auto lastMap = std::make_shared<QElapsedTimer>();
  started->start();
  lastMap->start();
  const QPointer<QWidget> watched(&window);
  const auto check = [timer, watched, started, lastMap](bool workAreaChanged) {
    if (!watched || Exposed(*watched) || started->elapsed() > kWatchMilliseconds || !watched->isVisible() ||
        watched->isMinimized()) {
      timer->stop();
      timer->deleteLater();
      return;
    }
    if (workAreaChanged || lastMap->elapsed() >= kRemapMilliseconds) {
      Remap(*watched);
      lastMap->restart();
    }
  };
  QObject::connect(timer, &QTimer::timeout, timer, [check] { check(false); });
  if (QScreen* screen = window.screen()) {
    QObject::connect(screen, &QScreen::availableGeometryChanged, timer, [check] { check(true); });
  }
  timer->start();
}
