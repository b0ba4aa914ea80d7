#pragma once

#include "app/lock_key_indicators.h"
#include "app/lock_key_state.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <array>

struct xcb_connection_t;

// The lock keys as the X server's keyboard indicators show them, read through XKB on the
// connection that Qt's X11 platform already holds, and followed as they change: the server says
// so whichever program or keyboard changed them. Exists only where the program runs on X11 with
// XKB.
class XkbLockKeys : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  // The one reader of the application, made at the first call; nullptr elsewhere than on X11.
  static XkbLockKeys* instance();
  ~XkbLockKeys() override;

  LockKeyState state() const { return m_state; }
  // Asks the server again, for a change that no event announced (none should go unannounced).
  void reread();

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  // The requests for the atoms of the three indicators' names, by their sequence numbers.
  using IndicatorAtoms = std::array<unsigned int, 3>;

 signals:
  void changed();

 private:
  XkbLockKeys(xcb_connection_t* connection, std::uint8_t firstEvent, const IndicatorAtoms& atoms);
  // Takes the answer to the request for the indicators' state.
  void readState(unsigned int stateQuery);

  xcb_connection_t* m_connection;
  std::uint8_t m_firstEvent;
  LockKeyIndicators m_indicators;
  LockKeyState m_state;
};

// The lock keys from the X server where the program runs on X11, else from the keyboards' lights
// under /sys/class/leds.
LockKeyState ReadSystemLockKeys();
