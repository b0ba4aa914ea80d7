/*
 * Follows the Caps, Num and Scroll Lock indicators of an X server through the XKB extension. The
 * shared reader is created on first use: it asks for the extension and the indicator names
 * together, finds each name's indicator number, then reads the current state and listens for
 * changes as a native event filter. Requests are sent in batches before their replies are awaited,
 * which saves round trips. Where no reader can be made, ReadSystemLockKeys falls back to
 * ReadLockKeyState.
 */
#include "app/xkb_lock_keys.h"

#include "app/xcb_xkb.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

namespace {

// xcb allocates replies with malloc, so they must go back through free; a null reply is held
// without harm.
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> Owned(Reply* reply) {
  return ReplyPtr<Reply>(reply, &std::free);
}

// The indicators' names, asked for together with the extension so that one round trip to the
// server answers them all.
constexpr const char* kIndicatorNames[] = {"Caps Lock", "Num Lock", "Scroll Lock"};
// Names, atoms and indicator slots are matched by position alone, so the counts must agree.
static_assert(std::size(kIndicatorNames) == std::tuple_size_v<XkbLockKeys::IndicatorAtoms>);

XkbLockKeys::IndicatorAtoms AskIndicatorAtoms(xcb_connection_t* connection) {
  XkbLockKeys::IndicatorAtoms atoms{};
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    // Only the sequence number is kept; the cookie is rebuilt from it when the reply is fetched.
    // The 1 asks for existing atoms only, so an unknown name yields no atom instead of creating
    // one.
    atoms[i] = xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(kIndicatorNames[i])),
                               kIndicatorNames[i]).sequence;
  }
  return atoms;
}

}  // namespace

XkbLockKeys* XkbLockKeys::instance() {
  // Runs once, and a null result is kept as well, so the first call must come after the
  // application object exists.
  static XkbLockKeys* reader = [] () -> XkbLockKeys* {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
      return nullptr;
    }
    const xcb_xkb_use_extension_cookie_t use =
        xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION);
    const IndicatorAtoms atoms = AskIndicatorAtoms(connection);
    const auto version = Owned(xcb_xkb_use_extension_reply(connection, use, nullptr));
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!version || version->supported == 0 || extension == nullptr || extension->present == 0) {
      // These replies were already asked for; unless discarded, they would stay queued in the
      // connection.
      for (const unsigned int atom : atoms) {
        xcb_discard_reply(connection, atom);
      }
      return nullptr;
    }
    // Lives with the application, which deletes it with its other children.
    return new XkbLockKeys(connection, extension->first_event, atoms);
  }();
  return reader;
}

XkbLockKeys::XkbLockKeys(xcb_connection_t* connection, std::uint8_t firstEvent, const IndicatorAtoms& atoms)
    : QObject(QCoreApplication::instance()), m_connection(connection), m_firstEvent(firstEvent) {
  // Every question is on its way before the first answer is waited for.
  std::array<std::optional<xcb_xkb_get_named_indicator_cookie_t>, std::size(kIndicatorNames)> named;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const auto atom = Owned(xcb_intern_atom_reply(connection, xcb_intern_atom_cookie_t{atoms[i]}, nullptr));
    // A name the server doesn't know leaves its entry empty, and the key's indicator stays unset.
    if (atom && atom->atom != XCB_ATOM_NONE) {
      named[i] = xcb_xkb_get_named_indicator(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_LED_CLASS_DFLT_XI_CLASS,
                                             XCB_XKB_ID_DFLT_XI_ID, atom->atom);
    }
  }
  // Only this event kind is changed in the selection; what Qt selected for itself stays.
  const std::uint16_t events = XCB_XKB_EVENT_TYPE_INDICATOR_STATE_NOTIFY;
  // Events are selected before the state is queried, so a change in between arrives as an event
  // and isn't lost.
  xcb_xkb_select_events(connection, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, 0, 0, nullptr);
  const xcb_xkb_get_indicator_state_cookie_t state = xcb_xkb_get_indicator_state(connection, XCB_XKB_ID_USE_CORE_KBD);
  std::optional<int>* const indices[] = {&m_indicators.capsLock, &m_indicators.numLock, &m_indicators.scrollLock};
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (!named[i]) {
      continue;
    }
    const auto indicator = Owned(xcb_xkb_get_named_indicator_reply(connection, *named[i], nullptr));
    if (indicator && indicator->found != 0) {
      *indices[i] = indicator->ndx;
    }
  }
  // Must follow the loop above: the state bits can be interpreted only once the indicator numbers
  // are known.
  readState(state.sequence);
  QCoreApplication::instance()->installNativeEventFilter(this);
}

XkbLockKeys::~XkbLockKeys() {
  // As a child of the application this object may be destroyed when instance() is already null.
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeNativeEventFilter(this);
  }
}

// Waits for the server's answer and updates the state without emitting changed().
void XkbLockKeys::reread() { readState(xcb_xkb_get_indicator_state(m_connection, XCB_XKB_ID_USE_CORE_KBD).sequence); }

void XkbLockKeys::readState(unsigned int stateQuery) {
  const auto reply =
      Owned(xcb_xkb_get_indicator_state_reply(m_connection, xcb_xkb_get_indicator_state_cookie_t{stateQuery}, nullptr));
  // A failed query keeps the last known state.
  if (reply) {
    m_state = LockKeysFromIndicatorState(m_indicators, reply->state);
  }
}

bool XkbLockKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") {
    return false;
  }
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client and is masked off. All XKB events share this
  // one code.
  if ((event->response_type & 0x7F) != m_firstEvent) {
    return false;
  }
  // Every XKB event has its kind in the byte after the response type.
  const auto* notify = static_cast<const xcb_xkb_indicator_state_notify_event_t*>(message);
  if (notify->xkbType == XCB_XKB_INDICATOR_STATE_NOTIFY) {
    const LockKeyState state = LockKeysFromIndicatorState(m_indicators, notify->state);
    // An event for other indicators, or one that repeats the known state, emits nothing.
    if (!(state == m_state)) {
      m_state = state;
      emit changed();
    }
  }
  return false;  // Qt follows the keyboard's state itself as well
}

LockKeyState ReadSystemLockKeys() {
  if (XkbLockKeys* xkb = XkbLockKeys::instance()) {
    return xkb->state();
  }
  return ReadLockKeyState();
}
