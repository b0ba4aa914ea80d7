#pragma once

#include <QtGlobal>

// The images of res/pagorin.qrc. Compiled into a static library, they are registered only when
// some code names them, so every reader calls this before it opens a ":/" path.
inline void UseProgramResources() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(pagorin);
    return true;
  }();
  (void)registered;
}
