// Always on top on X11: the window manager's _NET_WM_STATE_ABOVE state,
// asked for on the window as it is (EWMH), through Qt's own xcb connection.
#include "ui/window_layer.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavrik {

namespace {

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

struct Atoms {
  xcb_atom_t state = 0;
  xcb_atom_t above = 0;
};

// The request to a running window manager: a client message to the root
// window. Without a window manager nobody answers it, and nothing changes.
void AskWindowManager(xcb_connection_t* connection, xcb_window_t window, const Atoms& atoms, bool onTop) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = atoms.state;
  event.data.data32[0] = onTop ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
  event.data.data32[1] = atoms.above;
  event.data.data32[2] = 0;
  event.data.data32[3] = 1;  // asked by an application
  xcb_send_event(connection, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
}

// A window that is not mapped carries the state itself; the window manager
// reads it when the window is mapped, and Qt keeps what it finds there.
void WriteState(xcb_connection_t* connection, xcb_window_t window, const Atoms& atoms, bool onTop) {
  std::vector<xcb_atom_t> states;
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, window, atoms.state, XCB_ATOM_ATOM, 0, 64);
  if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
    if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
      const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
      states.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
  }
  const bool has = std::find(states.begin(), states.end(), atoms.above) != states.end();
  if (has == onTop) {
    return;
  }
  if (onTop) {
    states.push_back(atoms.above);
  } else {
    states.erase(std::remove(states.begin(), states.end(), atoms.above), states.end());
  }
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.state, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(states.size()), states.data());
}

}  // namespace

void SetNativeAlwaysOnTop(QWidget* window, bool onTop, bool mapped) {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  // No X connection (offscreen, Wayland), or no native window yet: there is
  // nothing to change, and the layer is written when the window is shown.
  const auto id = static_cast<xcb_window_t>(window->internalWinId());
  if (connection == nullptr || id == 0) {
    return;
  }
  static const Atoms atoms{InternAtom(connection, "_NET_WM_STATE"),
                           InternAtom(connection, "_NET_WM_STATE_ABOVE")};
  if (mapped) {
    AskWindowManager(connection, id, atoms, onTop);
  } else {
    WriteState(connection, id, atoms, onTop);
  }
  xcb_flush(connection);
}

}  // namespace tavrik
